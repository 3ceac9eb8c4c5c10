// vendrix._vendrix: the core's reduction, palette files and entry ranges for the Python package,
// which checks and converts the caller's arguments before they arrive here.
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include "arrays.h"
#include "colordepth.h"
#include "colorspace.h"
#include "entryranges.h"
#include "paletteloader.h"
#include "palettesaver.h"
#include "pythonmonitor.h"
#include "reductionerror.h"
#include "reductionrequest.h"
#include "reductionresult.h"
#include "tilereduction.h"

namespace py = pybind11;

namespace vendrix_py {

namespace {

// Text from the core, which holds file names as the system's bytes, decoded as os.fsdecode does.
py::str text(const std::string& p_text)
{
    // Passing the length means the text need not end at a NUL; on failure Python has set an
    // exception, which error_already_set carries up.
    PyObject* decoded = PyUnicode_DecodeFSDefaultAndSize(p_text.data(), static_cast<Py_ssize_t>(p_text.size()));
    if (decoded == nullptr)
        throw py::error_already_set();
    // Stealing takes ownership of the new reference that the decode returned, so no extra
    // reference is added.
    return py::reinterpret_steal<py::str>(decoded);
}

py::object module_attribute(const char* p_name)
{
    // Once the module is loaded, the import returns it from sys.modules, so this finds the classes
    // that the module's initialisation stored on it.
    return py::module_::import("vendrix._vendrix").attr(p_name);
}

// Raises vendrix.Error for an error record of the core: the message after the file it is about,
// as vendrix-reduce reports it, with the file and the debug text as attributes.
[[noreturn]] void raise_error(const std::string& p_file, const std::string& p_simpleMessage,
                              const std::string& p_debugMessage)
{
    const py::object type = module_attribute("Error");
    // For the file "a.png" and the message "cannot read", the text is "a.png: cannot read"; with
    // no file it is the message alone.
    const py::object error = type(text(p_file.empty() ? p_simpleMessage : p_file + ": " + p_simpleMessage));
    error.attr("file") = p_file.empty() ? py::object(py::none()) : py::object(text(p_file));
    error.attr("debug") = text(p_debugMessage);
    // The instance just built becomes Python's current exception; error_already_set then carries
    // it unchanged back to the caller.
    PyErr_SetObject(type.ptr(), error.ptr());
    throw py::error_already_set();
}

[[noreturn]] void raise_request_error(const vendrix::reductionrequest::error& p_error)
{
    raise_error(p_error.i_file, p_error.i_simpleMessage, p_error.i_debugMessage);
}

// The values that each byte of the marks string may take, one byte per palette entry.
enum entry_mark : char { mark_open = 0, mark_fixed = 1, mark_unusable = 2 };

// Takes the tile, color depth and strict options: None for none, else a tuple (tile_palettes,
// palette_size, tile_width, tile_height, bits_per_channel, strict), tile_palettes 0 for no tiles.
void set_hardware_options(const py::object& p_hardware, vendrix::reduction_options& p_options)
{
    // None keeps the defaults that reduction_options already holds.
    if (p_hardware.is_none())
        return;
    const auto values = p_hardware.cast<py::tuple>();
    if (values.size() != 6)
        throw py::value_error("the tile options are six values");
    vendrix::hardware_options& hardware = p_options.i_hardware;
    // Each cast raises if the value has the wrong type; the color depth is checked only after all
    // six are read.
    hardware.i_tilePalettes = values[0].cast<int>();
    hardware.i_paletteSize = values[1].cast<int>();
    hardware.i_tileWidth = values[2].cast<int>();
    hardware.i_tileHeight = values[3].cast<int>();
    hardware.i_bitsPerChannel = values[4].cast<int>();
    hardware.i_strict = values[5].cast<bool>();
    if (!vendrix::color_depth_valid(hardware.i_bitsPerChannel))
        throw py::value_error("color_depth must be 15, 12, 9 or 6");
    // The tile check reads i_transparentEntry as well, so the caller must set that entry before
    // calling this.
    if (hardware.tiles()) {
        const std::string mistake = vendrix::tile_options_mistake(hardware, p_options.i_transparentEntry);
        if (!mistake.empty())
            throw py::value_error(mistake);
    }
}

// With tile sub-palettes every source must be a whole number of tiles.
void check_tile_sizes(const vendrix::reductionrequest& p_request)
{
    const vendrix::hardware_options& hardware = p_request.i_options.i_hardware;
    // Source sizes are known only once the core has loaded the sources, so this runs after
    // load_sources.
    if (!hardware.tiles())
        return;
    for (std::size_t k = 0; k < p_request.i_sources.size(); ++k) {
        const std::string mistake =
            vendrix::tile_size_mistake(p_request.source(k).width(), p_request.source(k).height(), hardware);
        if (!mistake.empty())
            throw py::value_error(p_request.i_sources[k].i_name + ": " + mistake);
    }
}

// Reduces the sources, each a pair (name, pixels): pixels is None for a file that the core loads
// (name is its path in the system's bytes), else an image array. Returns the results, in the
// order of the sources, and the names of the sources whose transparent pixels were reduced by
// their colors, as if opaque.
py::tuple reduce_sources(const py::list& p_sources, const py::object& p_paletteFile, const py::object& p_colors,
                         const std::string& p_marks, int p_transparent, bool p_refine, int p_dither, int p_ditherLevel,
                         int p_ditherMatrix, const py::object& p_progress, int p_colorSpace,
                         const py::object& p_hardware)
{
    if (p_sources.empty())
        throw py::value_error("no image to reduce");
    if (p_marks.size() != vendrix::palette::NUM_ENTRIES)
        throw py::value_error("the marks must be 256 bytes");
    // -1 means no transparent entry.
    if (p_transparent < -1 || p_transparent >= vendrix::palette::NUM_ENTRIES)
        throw py::value_error("the transparent entry must be -1 or 0..255");
    vendrix::dither_options dither;
    // The cast to dither_method is made only after this range check, from 0 up to ordered.
    if (p_dither < 0 || p_dither > static_cast<int>(vendrix::dither_method::ordered))
        throw py::value_error("the dithering must be 0 (none), 1 (fs) or 2 (ordered)");
    dither.i_method = static_cast<vendrix::dither_method>(p_dither);
    dither.i_level = p_ditherLevel;
    dither.i_matrixSize = p_ditherMatrix;
    if (!vendrix::dither_options_valid(dither))
        throw py::value_error("the dithering level must be 0..100 and the matrix 2, 4 or 8");

    vendrix::reductionrequest request;
    // Cancelled is looked up while the GIL is still held; later raise_if_stopped calls need it
    // with the GIL held again.
    const py::object cancelled = module_attribute("Cancelled");
    pythonmonitor monitor(p_progress);
    // The stages map each step of the run onto a share of the monitor's single bar.
    pythonstages stages(monitor);
    py::list results;
    py::list unkept;
    try {
        for (const py::handle item : p_sources) {
            const auto source = item.cast<py::tuple>();
            if (source.size() != 2)
                throw py::value_error("a source is a pair (name, pixels)");
            const auto name = source[0].cast<std::string>();
            // A None pixel entry leaves the file to the core to load from its path; an array is
            // converted now, while the GIL is still held, as bitmap_of_array requires.
            if (source[1].is_none())
                request.i_sources.push_back({name, nullptr, false});
            else
                request.i_sources.push_back({name, bitmap_of_array(source[1]), false});
        }
        for (int entry = 0; entry < vendrix::palette::NUM_ENTRIES; ++entry) {
            switch (p_marks[static_cast<std::size_t>(entry)]) {
            case mark_open: request.i_palette.set_open(entry); break;
            case mark_fixed: request.i_palette.set_fixed(entry); break;
            case mark_unusable: request.i_palette.set_unusable(entry); break;
            // Any mark other than 0, 1 or 2 stops the whole call with ValueError.
            default: throw py::value_error("a mark is 0 (open), 1 (fixed) or 2 (unusable)");
            }
        }
        if (!p_colors.is_none())
            set_palette_colors(p_colors, request.i_palette);
        request.i_options.i_refine = p_refine;
        request.i_options.i_dither = dither;
        // The transparent entry is set before set_hardware_options, whose tile check reads it.
        request.i_options.i_transparentEntry = p_transparent;
        if (p_colorSpace != static_cast<int>(vendrix::color_space::rgb) &&
            p_colorSpace != static_cast<int>(vendrix::color_space::oklab))
            throw py::value_error("the color space must be 0 (rgb) or 1 (oklab)");
        request.i_options.i_colorSpace = static_cast<vendrix::color_space>(p_colorSpace);
        set_hardware_options(p_hardware, request.i_options);

        if (!p_paletteFile.is_none())
            request.load_palette(p_paletteFile.cast<std::string>());
        {
            // Loading runs without the GIL so that other Python threads can go on; the monitor
            // takes the GIL back for each report it makes.
            py::gil_scoped_release unlocked;
            // Reading the sources fills the bar from 0 to READ_END; the stages added by
            // pythonstages cover READ_END to INDEX_END.
            stages.set_stage(0.0, pythonstages::READ_END);
            request.load_sources(&stages);
        }
        // Cancelling or a failed callback only stops the core; the Python exception is raised
        // here, once the GIL is held again.
        monitor.raise_if_stopped(cancelled);
        check_tile_sizes(request);
        for (const std::size_t k : request.sources_with_unkept_transparency())
            unkept.append(text(request.i_sources[k].i_name));

        {
            py::gil_scoped_release unlocked;
            request.reduce(&stages);
        }
        monitor.raise_if_stopped(cancelled);

        // Each image's result and its comparison with the source, which is then no longer needed.
        std::vector<std::shared_ptr<reductionresult>> taken;
        {
            py::gil_scoped_release unlocked;
            // Taking the results fills the rest of the bar, from INDEX_END to 1.
            stages.set_stage(pythonstages::INDEX_END, 1.0);
            const std::size_t count = request.i_sources.size();
            // On cancel the loop stops early, and raise_if_stopped below then raises, so a partly
            // filled list is never returned.
            for (std::size_t k = 0; k < count && !stages.cancel(); ++k) {
                const vendrix::bitmap& result = request.result(k);
                taken.push_back(
                    std::make_shared<reductionresult>(result, vendrix::measure_reduction(request.source(k), result)));
                request.release_source(k);
                // Progress is reported as k + 1 of count, so the last result brings the bar to 1.
                stages.set_progress(static_cast<int>(k + 1), static_cast<int>(count));
            }
        }
        monitor.raise_if_stopped(cancelled);
        // Converting each result to a Python object needs the GIL, so it happens only after the
        // release has ended.
        for (const std::shared_ptr<reductionresult>& result : taken)
            results.append(py::cast(result));
    } catch (const vendrix::reductionrequest::error& caught) {
        raise_request_error(caught);
    } catch (const vendrix::bitmap::error& caught) {
        raise_error("", caught.i_simpleMessage, caught.i_debugMessage);
    }
    return py::make_tuple(results, unkept);
}

py::array_t<std::uint8_t> load_palette(const std::string& p_path)
{
    vendrix::palette loaded;
    try {
        // The release ends when the try block does, before the handler runs, so raise_error is
        // called with the GIL held.
        py::gil_scoped_release unlocked;
        vendrix::paletteloader loader;
        loaded = loader.load_from(p_path);
    } catch (const vendrix::paletteloader::error& caught) {
        raise_error(p_path, caught.i_simpleMessage, caught.i_debugMessage);
    }
    return colors_of_palette(loaded);
}

// p_format: a palettesaver::FileType, or -1 to choose by the extension as the saver does.
void save_palette(const py::object& p_colors, const std::string& p_path, int p_format)
{
    // paint_net_file is the highest format accepted; -1 lets the saver choose.
    if (p_format < -1 || p_format > vendrix::palettesaver::paint_net_file)
        throw py::value_error("unknown palette format " + std::to_string(p_format));
    vendrix::palette colors;
    // The colors are read from the Python array before the GIL is released, since reading it needs
    // the GIL.
    set_palette_colors(p_colors, colors);
    try {
        py::gil_scoped_release unlocked;
        vendrix::palettesaver saver;
        if (p_format < 0)
            saver.save_as(colors, p_path);
        else
            saver.save_as(colors, p_path, static_cast<vendrix::palettesaver::FileType>(p_format));
    } catch (const vendrix::palettesaver::error& caught) {
        raise_error(p_path, caught.i_simpleMessage, caught.i_debugMessage);
    }
}

std::vector<std::pair<int, int>> parse_entry_ranges(const std::string& p_text, const std::string& p_option)
{
    std::vector<std::pair<int, int>> ranges;
    try {
        // Each range becomes a (first, last) pair, which pybind11 hands to Python as a list of
        // tuples.
        for (const vendrix::entry_range& range : vendrix::parse_entry_ranges(p_text, p_option))
            ranges.emplace_back(range.i_first, range.i_last);
    } catch (const vendrix::entry_ranges_error& mistake) {
        // The debug text is made here, as the function's name followed by the message on a
        // tab-indented line.
        raise_error("", mistake.i_simpleMessage, "vendrix::parse_entry_ranges\n\t" + mistake.i_simpleMessage + "\n");
    }
    return ranges;
}

void save_result(reductionresult& p_result, const std::string& p_path, int p_format, int p_pngCompressionLevel)
{
    // Only formats from bmp_file to png_file are accepted.
    if (p_format < vendrix::bitmap::bmp_file || p_format > vendrix::bitmap::png_file)
        throw py::value_error("unknown image format " + std::to_string(p_format));
    if (p_pngCompressionLevel < 0 || p_pngCompressionLevel > 9)
        throw py::value_error("the PNG compression level must be 0..9");
    try {
        // The GIL is free while the file is written, which is why reductionresult::save locks
        // against a second save of the same result.
        py::gil_scoped_release unlocked;
        p_result.save(p_path, static_cast<vendrix::bitmap::FileType>(p_format), p_pngCompressionLevel);
    } catch (const vendrix::bitmap::error& caught) {
        raise_error(p_path, caught.i_simpleMessage, caught.i_debugMessage);
    }
}

// A new exception class vendrix.NAME deriving from p_base, with file and debug as None until set.
py::object exception_class(const char* p_name, const char* p_doc, const py::handle& p_base)
{
    py::dict attributes;
    attributes["file"] = py::none();
    attributes["debug"] = py::none();
    // The dict becomes the class's namespace, so file and debug read as None on an instance until
    // raise_error sets them.
    PyObject* type = PyErr_NewExceptionWithDoc(p_name, p_doc, p_base.ptr(), attributes.ptr());
    if (type == nullptr)
        throw py::error_already_set();
    return py::reinterpret_steal<py::object>(type);
}

}  // namespace

}  // namespace vendrix_py

PYBIND11_MODULE(_vendrix, p_module)
{
    using namespace vendrix_py;
    p_module.doc() = "The compiled part of the vendrix package; use the package itself.";

    const py::object error =
        exception_class("vendrix.Error",
                        "A file, a palette, an option or a reduction that vendrix refused, with the core's message.\n\n"
                        "file: the file (or the image's name) it is about, or None; debug: the core's detailed text.",
                        PyExc_Exception);
    p_module.attr("Error") = error;
    // Cancelled derives from Error, so code that catches vendrix.Error also catches a cancelled
    // run.
    p_module.attr("Cancelled") =
        exception_class("vendrix.Cancelled", "The progress callback returned False: the reduction stopped.", error);
    PyObject* warning = PyErr_NewExceptionWithDoc(
        "vendrix.TransparencyWarning",
        "An image has transparent pixels, which are reduced by their colors as if opaque because no "
        "transparent entry was given.",
        PyExc_UserWarning, nullptr);
    if (warning == nullptr)
        throw py::error_already_set();
    p_module.attr("TransparencyWarning") = py::reinterpret_steal<py::object>(warning);

    // The shared_ptr holder matches the make_shared in reduce_sources, so each result is handed to
    // Python without a copy.
    py::class_<reductionresult, std::shared_ptr<reductionresult>>(p_module, "_Result")
        .def_property_readonly("width", &reductionresult::width)
        .def_property_readonly("height", &reductionresult::height)
        .def_property_readonly("transparent", &reductionresult::transparent)
        .def("indices", &reductionresult::indices)
        .def("colors", &reductionresult::colors)
        .def("stats", &reductionresult::stats)
        .def("save", &save_result, py::arg("path"), py::arg("format"), py::arg("png_compression"));

    // color_space defaults to 0, which is rgb, and hardware to None, which means no tile options.
    p_module.def("_reduce", &reduce_sources, py::arg("sources"), py::arg("palette_file"), py::arg("colors"),
                 py::arg("marks"), py::arg("transparent"), py::arg("refine"), py::arg("dither"),
                 py::arg("dither_level"), py::arg("dither_matrix"), py::arg("progress"), py::arg("color_space") = 0,
                 py::arg("hardware") = py::none());
    p_module.def("_load_palette", &load_palette, py::arg("path"));
    p_module.def("_save_palette", &save_palette, py::arg("colors"), py::arg("path"), py::arg("format"));
    p_module.def("_parse_entry_ranges", &parse_entry_ranges, py::arg("text"), py::arg("option"));
}
