// Tests of the reduction request every front end drives: loading, one image or several, notes,
// errors and cancel, each against the reduction steps it stands for.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "bitmap.h"
#include "imagefiletype.h"
#include "recording_monitor.h"
#include "reductionrequest.h"
#include "sharedreduction.h"
#include "test_support.h"
#include "tilesetbitmap.h"

using vendrix::bitmap;
using vendrix::reductionrequest;

namespace {

// Resolves a name under the reduce folder of the test data, so every case below loads from the
// same place.
std::string fixture(const std::string& p_name)
{
    return vendrix_test::data_file("reduce/" + p_name);
}

// Flattens the pixel indices row by row, y outer and x inner. Two bitmaps then compare equal only
// when every pixel has the same index at the same place. A 2x2 image gives four ints in the order
// (0,0), (1,0), (0,1), (1,1).
std::vector<int> indices(const bitmap& p_image)
{
    std::vector<int> out;
    for (int y = 0; y < p_image.height(); ++y)
        for (int x = 0; x < p_image.width(); ++x)
            out.push_back(p_image.index_at(x, y));
    return out;
}

// Packs each of the 256 palette entries as 0xRRGGBB, dropping rgbReserved, so the comparison
// covers every entry, used or not. Red 10, green 20, blue 30 becomes 0x0A141E.
std::vector<std::uint32_t> color_table(const bitmap& p_image)
{
    std::vector<std::uint32_t> out;
    for (int i = 0; i < 256; ++i) {
        const vendrix::RGBQUAD q = p_image.rgbquad_palette()[i];
        out.push_back(std::uint32_t(q.rgbRed) << 16 | std::uint32_t(q.rgbGreen) << 8 | q.rgbBlue);
    }
    return out;
}

// Builds the palette both sides start from: every entry open, entry 5 fixed to (10, 20, 30), and
// entries 200 to 255 unusable. Colors are therefore left to entries 0 to 199, one of them fixed.
vendrix::palette marked_palette()
{
    vendrix::palette marks;
    for (int i = 0; i < 256; ++i)
        marks.set_open(i);
    marks.i_colors[5] = vendrix::color(10, 20, 30);
    marks.set_fixed(5);
    for (int i = 200; i < 256; ++i)
        marks.set_unusable(i);
    return marks;
}

}  // namespace

// A request of one file reduces exactly as create_indexed does on the loaded file, for each option
// set; a 2-bit palette PNG is widened to 8 bits first, whether the request loads it or is handed
// its pixels.
TEST(reductionrequest, one_source_reduces_as_create_indexed_does)
{
    // transparent is the value handed to i_transparentEntry; the cases without transparency use
    // -1.
    struct option_case {
        bool refine;
        int transparent;
        const char* source;
    };
    const option_case cases[] = {{false, -1, "four.bmp"},
                                 {true, -1, "four.pcx"},
                                 {false, 7, "four-transparent.png"},
                                 {true, 7, "four-transparent.png"},
                                 {false, -1, "four-indexed.png"}};
    for (const option_case& test : cases) {
        SCOPED_TRACE(std::string(test.source) + (test.refine ? " refined" : "") + " transparent " +
                     std::to_string(test.transparent));
        bitmap loaded;
        loaded.create_load(fixture(test.source));
        // A file below 8 bits per pixel, such as the indexed PNG, is widened before the expected
        // reduction is built from it.
        if (loaded.bits_per_pixel() < 8)
            vendrix::widen_to_8_bits(loaded);
        vendrix::tilesetbitmap expected;
        // The palette and its marks are both taken from a fresh marked palette, the same two steps
        // the request gets below. Both reductions therefore see the same fixed and unusable
        // entries.
        expected.i_palette = marked_palette();
        vendrix::copy_marks(marked_palette(), expected.i_palette);
        vendrix::reduction_options options;
        options.i_refine = test.refine;
        options.i_transparentEntry = test.transparent;
        expected.create_indexed(loaded, nullptr, options);

        // This copy is loaded but never widened here; it is what the request is handed when it
        // does not load the file itself.
        auto inMemory = std::make_shared<bitmap>();
        inMemory->create_load(fixture(test.source));
        // Each case runs twice: once the request loads the file from its path with null pixels,
        // once it is handed the already loaded copy.
        for (const bool fromFile : {true, false}) {
            reductionrequest request;
            // The third field is true only for a handed-over copy of a PNG file; a source loaded
            // from its path leaves it false.
            request.i_sources.push_back(
                {fixture(test.source), fromFile ? nullptr : inMemory,
                 !fromFile && vendrix::image_file_type_of(fixture(test.source)) == bitmap::png_file});
            request.i_palette = marked_palette();
            vendrix::copy_marks(marked_palette(), request.i_palette);
            request.i_options = options;
            // Sources are loaded before reduce, the order every test here keeps.
            request.load_sources(nullptr);
            ASSERT_TRUE(request.reduce(nullptr));
            const bitmap& result = request.result(0);
            EXPECT_EQ(indices(result), indices(expected));
            EXPECT_EQ(color_table(result), color_table(expected));
            EXPECT_EQ(result.transparent_index(), expected.transparent_index());
            // The final palette keeps the marks: entry 5 is still fixed, and entry 200, the first
            // of the unusable range, is still unusable.
            EXPECT_TRUE(request.final_palette().is_fixed(5));
            EXPECT_TRUE(request.final_palette().is_unusable(200));
        }
    }
}

// Several sources share one palette: each result is the shared reduction's part for it.
TEST(reductionrequest, several_sources_share_the_palette_of_the_shared_reduction)
{
    const std::vector<std::string> names = {fixture("four.bmp"), fixture("black-red-green.bmp"), fixture("four.png")};
    std::vector<bitmap> loaded(names.size());
    std::vector<const bitmap*> pointers;
    for (std::size_t k = 0; k < names.size(); ++k) {
        loaded[k].create_load(names[k]);
        pointers.push_back(&loaded[k]);
    }
    vendrix::sharedreduction expected;
    expected.i_palette = marked_palette();
    vendrix::copy_marks(marked_palette(), expected.i_palette);
    vendrix::reduction_options refined;
    refined.i_refine = true;
    expected.create_indexed(pointers, nullptr, refined);

    reductionrequest request;
    for (const std::string& name : names)
        request.i_sources.push_back({name, nullptr, false});
    request.i_palette = marked_palette();
    vendrix::copy_marks(marked_palette(), request.i_palette);
    request.i_options.i_refine = true;
    vendrix_test::recording_monitor monitor;
    request.load_sources(&monitor);
    // With three sources, the last progress report the monitor records is 3 done of 3.
    EXPECT_EQ(monitor.i_progress.back(), (vendrix_test::recording_monitor::progress{3, 3}));
    ASSERT_TRUE(request.reduce(nullptr));
    for (std::size_t k = 0; k < names.size(); ++k) {
        SCOPED_TRACE(names[k]);
        bitmap part;
        // cut takes the shared reduction's image for source k. Each result must match it pixel for
        // pixel and carry the same color table.
        expected.cut(k, part);
        EXPECT_EQ(indices(request.result(k)), indices(part));
        EXPECT_EQ(color_table(request.result(k)), color_table(part));
    }
}

// Transparent pixels without an entry of their own are named by source; a file that cannot be read
// is named, the first such in the list; a cancelled reduction says so.
TEST(reductionrequest, notes_errors_and_cancel)
{
    reductionrequest request;
    request.i_sources = {{fixture("four.bmp"), nullptr, false}, {fixture("four-transparent.png"), nullptr, false}};
    request.i_palette = marked_palette();
    vendrix::copy_marks(marked_palette(), request.i_palette);
    request.load_sources(nullptr);
    // Only source 1, the transparent PNG, is listed while no transparent entry is set. Once entry
    // 7 is set, the list is empty without reloading, so the query reads the current options.
    EXPECT_EQ(request.sources_with_unkept_transparency(), (std::vector<std::size_t>{1}));
    request.i_options.i_transparentEntry = 7;
    EXPECT_TRUE(request.sources_with_unkept_transparency().empty());

    // The monitor made with 1 cancels the reduction, and reduce reports this by returning false.
    vendrix_test::recording_monitor cancelling(1);
    EXPECT_FALSE(request.reduce(&cancelling));

    vendrix_test::scratch_dir dir;
    const std::string junk = dir.file("junk.bmp");
    vendrix_test::write_file(junk, std::string("no image"));
    reductionrequest failing;
    // Source 0 loads, source 1 is not an image and source 2 does not exist. The error names index
    // 1 and its file, the first unreadable source in list order.
    failing.i_sources = {
        {fixture("four.bmp"), nullptr, false}, {junk, nullptr, false}, {dir.file("missing.png"), nullptr, false}};
    try {
        failing.load_sources(nullptr);
        ADD_FAILURE() << "loaded";
    } catch (const reductionrequest::error& caught) {
        EXPECT_EQ(caught.i_errorCode, reductionrequest::error::source_failed);
        EXPECT_EQ(caught.i_source, 1);
        EXPECT_EQ(caught.i_file, junk);
        EXPECT_EQ(caught.i_simpleMessage, "Not a known file type.");
    }
    try {
        // A palette file that does not exist raises palette_failed with that path, not
        // source_failed.
        failing.load_palette(dir.file("missing.pal"));
        ADD_FAILURE() << "loaded";
    } catch (const reductionrequest::error& caught) {
        EXPECT_EQ(caught.i_errorCode, reductionrequest::error::palette_failed);
        EXPECT_EQ(caught.i_file, dir.file("missing.pal"));
    }
}
