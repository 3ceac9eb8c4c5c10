// One image's result as the Python module hands it out.
#include "reductionresult.h"

#include "arrays.h"

namespace py = pybind11;

namespace vendrix_py {

reductionresult::reductionresult(const vendrix::bitmap& p_image, const vendrix::reductionerror& p_stats)
    : i_image(p_image), i_stats(p_stats)
{
}

py::array_t<std::uint8_t> reductionresult::indices() const
{
    return indices_of_bitmap(i_image);
}

py::array_t<std::uint8_t> reductionresult::colors() const
{
    return colors_of_bitmap(i_image);
}

py::dict reductionresult::stats() const
{
    py::dict stats;
    // Each call builds a new dict; the keys are the names a Python caller reads the figures by.
    stats["psnr"] = i_stats.psnr();
    stats["mean_error"] = i_stats.mean_distance();
    stats["max_error"] = i_stats.largest_distance();
    stats["entries_used"] = i_stats.i_entriesUsed;
    return stats;
}

void reductionresult::save(const std::string& p_path, vendrix::bitmap::FileType p_format, int p_pngCompressionLevel)
{
    // The lock keeps a second save of the same result from changing the compression level or
    // writing while this one runs, since save_result runs it without the GIL.
    const std::lock_guard<std::mutex> lock(i_saving);
    i_image.set_png_compression_level(p_pngCompressionLevel);
    i_image.save(p_path, p_format);
}

}  // namespace vendrix_py
