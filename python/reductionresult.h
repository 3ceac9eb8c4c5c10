#pragma once
// One image's result as the Python module hands it out: the 8-bit image with the final palette in
// its color table and the run's transparent entry, and its comparison with the source.
#include <mutex>
#include <string>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>

#include "bitmap.h"
#include "reductionerror.h"

namespace vendrix_py {

class reductionresult {
public:
    // Copies p_image (8 bits per pixel), which the request reuses for its next result.
    reductionresult(const vendrix::bitmap& p_image, const vendrix::reductionerror& p_stats);
    reductionresult(const reductionresult&) = delete;
    reductionresult& operator=(const reductionresult&) = delete;

    int width() const { return i_image.width(); }
    int height() const { return i_image.height(); }
    // The transparent entry, or -1.
    int transparent() const { return i_image.transparent_index(); }
    pybind11::array_t<std::uint8_t> indices() const;
    pybind11::array_t<std::uint8_t> colors() const;
    // psnr, mean_error, max_error and entries_used, as vendrix-reduce --stats prints them.
    pybind11::dict stats() const;
    // Writes the image as vendrix-reduce writes its OUTPUT (a file written beside p_path and renamed
    // over it); throws bitmap::error. Call without the GIL.
    void save(const std::string& p_path, vendrix::bitmap::FileType p_format, int p_pngCompressionLevel);

private:
    vendrix::bitmap i_image;
    vendrix::reductionerror i_stats;
    // Two threads may save one result: the compression level is the image's, set for each save.
    std::mutex i_saving;
};

}  // namespace vendrix_py
