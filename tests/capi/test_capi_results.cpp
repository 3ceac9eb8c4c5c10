// The C interface's results against what vendrix-reduce writes and prints for the same sources
// and options: every saved byte, the indices and palette copied out, and the stats.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "capi_test.h"
#include "cli_process.h"
#include "paletteloader.h"
#include "palettesaver.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using vendrix_capi_test::copy_result;
using vendrix_capi_test::copy_results;
using vendrix_capi_test::new_request;
using vendrix_capi_test::pixels;
using vendrix_capi_test::request_ptr;
using vendrix_capi_test::tileset_pixels;
using vendrix_capi_test::write_image;
using vendrix_test::read_file;

// The sources every test draws from, written into a scratch folder: three generated tilesets
// (one with alpha), a fixture of the CLI's tests, and a palette file to start from.
struct sources {
    // Folder that holds the written sources. Built before the constructor body, which writes into
    // it through file().
    vendrix_test::scratch_dir i_scratch;
    // Each tileset is also kept in memory, so tests can add the same pixels directly instead of
    // the file.
    pixels i_tiles = tileset_pixels(48, 40, VENDRIX_PIXELS_RGB, 1);
    pixels i_wide = tileset_pixels(72, 16, VENDRIX_PIXELS_RGB, 2);
    pixels i_alpha = tileset_pixels(40, 32, VENDRIX_PIXELS_RGBA, 3);

    // Writes every source once per test: tiles as BMP, wide and alpha as PNG, four.pcx copied from
    // the fixtures, and start.pal saved as a JASC palette.
    sources()
    {
        write_image(i_tiles, file("tiles.bmp"), vendrix::bitmap::bmp_file);
        write_image(i_wide, file("wide.png"), vendrix::bitmap::png_file);
        write_image(i_alpha, file("alpha.png"), vendrix::bitmap::png_file);
        fs::copy_file(vendrix_test::data_file("reduce/four.pcx"), file("four.pcx"));
        vendrix::palette start;
        // Start colors are entry, 255 - entry and entry * 7 wrapped by the cast: entry 40 gives
        // (40, 215, 24), since 280 - 256 = 24.
        for (int entry = 0; entry < vendrix::palette::NUM_ENTRIES; ++entry)
            start.i_colors[entry] =
                vendrix::color(static_cast<std::uint8_t>(entry), static_cast<std::uint8_t>(255 - entry),
                               static_cast<std::uint8_t>(entry * 7));
        vendrix::palettesaver().save_as(start, file("start.pal"), vendrix::palettesaver::jasc_pal_file);
    }
    std::string file(const std::string& p_name) const { return i_scratch.file(p_name); }
};

// File name without its folder and last extension: "tiles.bmp" gives "tiles".
std::string stem(const std::string& p_name)
{
    return fs::path(p_name).stem().string();
}

// Runs vendrix-reduce on p_sources (files in p_in) with p_options: the two-name form for one
// source, -o for several; the results go to p_out under their sources' names with
// p_extension, the palette to p_out/p_palette.
void run_cli(const sources& p_in, const std::vector<std::string>& p_sources, std::vector<std::string> p_options,
             const std::string& p_extension, const std::string& p_palette, const fs::path& p_out)
{
    // -q and the palette path come first, then the case's options, then the sources.
    std::vector<std::string> arguments = {"-q", "--save-palette", (p_out / p_palette).string()};
    arguments.insert(arguments.end(), p_options.begin(), p_options.end());
    // One source: input then output path, so tiles.bmp with ".png" goes to p_out/tiles.png.
    if (p_sources.size() == 1) {
        arguments.push_back(p_in.file(p_sources[0]));
        arguments.push_back((p_out / (stem(p_sources[0]) + p_extension)).string());
    } else {
        // Several sources: --format takes the extension without its dot (".png" gives "png"), and
        // -o names the folder.
        arguments.insert(arguments.end(), {"--format", p_extension.substr(1), "-o", p_out.string()});
        for (const std::string& source : p_sources)
            arguments.push_back(p_in.file(source));
    }
    const vendrix_cli_test::run_result result = vendrix_cli_test::run(arguments);
    // A nonzero exit fails the test and shows stderr. ASSERT_EQ only returns from run_cli; the
    // caller goes on.
    ASSERT_EQ(result.exitCode, 0) << result.err;
}

// Saves every result of a reduced request to p_out as run_cli names them, and the palette.
void save_all(vendrix_request* p_request, const std::vector<std::string>& p_sources, const std::string& p_extension,
              const std::string& p_palette, const fs::path& p_out)
{
    // Result k goes to the name run_cli gives source k, so both folders can be compared name by
    // name. Results are indexed in the order sources were added.
    for (std::size_t k = 0; k < p_sources.size(); ++k) {
        const std::string path = (p_out / (stem(p_sources[k]) + p_extension)).string();
        EXPECT_VENDRIX_OK(p_request, vendrix_request_save_result(p_request, static_cast<int>(k), path.c_str(),
                                                                 VENDRIX_IMAGE_BY_NAME));
    }
    // Saved by name, so p_palette's extension chooses the palette format, as each case's i_palette
    // varies it.
    EXPECT_VENDRIX_OK(p_request, vendrix_request_save_palette(p_request, (p_out / p_palette).string().c_str(),
                                                              VENDRIX_PALETTE_BY_NAME));
}

// Every file of p_expected is in p_actual with the same bytes, and no other.
void expect_same_files(const fs::path& p_expected, const fs::path& p_actual)
{
    // The two listings must be equal, so an extra or missing file fails as well as a differing
    // one.
    const std::vector<std::string> names = vendrix_test::folder_entries(p_expected);
    EXPECT_EQ(vendrix_test::folder_entries(p_actual), names);
    for (const std::string& name : names)
        EXPECT_TRUE(read_file((p_expected / name).string()) == read_file((p_actual / name).string())) << name;
}

// The colors of start.pal as red, green, blue triples.
std::vector<unsigned char> start_colors(const sources& p_in)
{
    // Reads start.pal back through the core loader, so set_colors gets the very colors
    // load_palette would read from that file.
    vendrix::paletteloader loader;
    const vendrix::palette& loaded = loader.load_from(p_in.file("start.pal"));
    std::vector<unsigned char> rgb;
    for (const vendrix::color& c : loaded.i_colors)
        rgb.insert(rgb.end(), {c.i_red, c.i_green, c.i_blue});
    return rgb;
}

}  // namespace

// For each option set, runs vendrix-reduce into one folder and applies the same settings through
// the C calls into another. Both folders must hold the same files with the same bytes, results and
// palette alike.
TEST(capi_results, every_option_set_gives_the_bytes_vendrix_reduce_writes)
{
    const sources in;
    const std::vector<unsigned char> startRgb = start_colors(in);
    // One option set: i_options for the CLI, i_setup for the same settings through the C calls,
    // i_extension for the results' format and i_palette for the palette file's name.
    struct option_set {
        const char* i_name;
        std::vector<std::string> i_sources;
        std::vector<std::string> i_options;
        std::function<void(vendrix_request*)> i_setup;
        std::string i_extension;
        std::string i_palette;
    };
    const std::vector<option_set> cases = {
        {"one BMP, every entry open", {"tiles.bmp"}, {}, [](vendrix_request*) {}, ".bmp", "final.pal"},
        {"fixed entries from a palette file, a PCX result",
         {"wide.png"},
         {"--palette", in.file("start.pal"), "--fixed", "0-15,255"},
         [&](vendrix_request* r) {
             EXPECT_VENDRIX_OK(r, vendrix_request_load_palette(r, in.file("start.pal").c_str()));
             EXPECT_VENDRIX_OK(r, vendrix_request_set_marks(r, "0-15,255", VENDRIX_MARK_FIXED));
         },
         ".pcx",
         "final.gpl"},
        {"starting colors given in memory, entry by entry marks",
         {"tiles.bmp"},
         {"--palette", in.file("start.pal"), "--fixed", "0-31", "--unusable", "40"},
         [&](vendrix_request* r) {
             // The CLI reads start.pal while the request gets the same 256 colors from memory, so
             // both must start from equal palettes.
             EXPECT_VENDRIX_OK(r, vendrix_request_set_colors(r, startRgb.data(), 256));
             // Marks set one entry at a time must act like the range "0-31" given to --fixed.
             for (int entry = 0; entry <= 31; ++entry)
                 EXPECT_VENDRIX_OK(r, vendrix_request_set_mark(r, entry, VENDRIX_MARK_FIXED));
             EXPECT_VENDRIX_OK(r, vendrix_request_set_mark(r, 40, VENDRIX_MARK_UNUSABLE));
         },
         ".bmp",
         "final.act"},
        {"unusable entries, refined, fast PNG",
         {"tiles.bmp"},
         {"--unusable", "100-255", "--refine", "--png-compression", "1"},
         [](vendrix_request* r) {
             EXPECT_VENDRIX_OK(r, vendrix_request_set_marks(r, "100-255", VENDRIX_MARK_UNUSABLE));
             EXPECT_VENDRIX_OK(r, vendrix_request_set_refine(r, 1));
             EXPECT_VENDRIX_OK(r, vendrix_request_set_png_compression(r, 1));
         },
         ".png",
         "final.hex"},
        {"Floyd-Steinberg at 80 %",
         {"tiles.bmp"},
         {"--unusable", "16-255", "--dither", "fs", "--dither-level", "80"},
         [](vendrix_request* r) {
             EXPECT_VENDRIX_OK(r, vendrix_request_set_marks(r, "16-255", VENDRIX_MARK_UNUSABLE));
             // The dither level 80 matches --dither-level 80.
             EXPECT_VENDRIX_OK(r, vendrix_request_set_dither(r, VENDRIX_DITHER_FS, 80, 8));
         },
         ".png",
         "final.act"},
        {"refined and matched in Oklab, Floyd-Steinberg",
         {"tiles.bmp"},
         {"--unusable", "64-255", "--refine", "--color-space", "oklab", "--dither", "fs"},
         [](vendrix_request* r) {
             EXPECT_VENDRIX_OK(r, vendrix_request_set_marks(r, "64-255", VENDRIX_MARK_UNUSABLE));
             EXPECT_VENDRIX_OK(r, vendrix_request_set_refine(r, 1));
             EXPECT_VENDRIX_OK(r, vendrix_request_set_color_space(r, VENDRIX_COLOR_SPACE_OKLAB));
             // 100 is passed as the level here, where the CLI gets no --dither-level.
             EXPECT_VENDRIX_OK(r, vendrix_request_set_dither(r, VENDRIX_DITHER_FS, 100, 8));
         },
         ".png",
         "final.act"},
        {"three images, ordered 4 x 4, a transparent entry",
         {"alpha.png", "tiles.bmp"},
         {"--unusable", "32-255", "--transparent", "3", "--dither", "ordered", "--dither-matrix", "4"},
         [](vendrix_request* r) {
             EXPECT_VENDRIX_OK(r, vendrix_request_set_marks(r, "32-255", VENDRIX_MARK_UNUSABLE));
             EXPECT_VENDRIX_OK(r, vendrix_request_set_transparent(r, 3));
             // The last argument 4 matches --dither-matrix 4.
             EXPECT_VENDRIX_OK(r, vendrix_request_set_dither(r, VENDRIX_DITHER_ORDERED, 100, 4));
         },
         ".png",
         "final.act"},
        {"a transparent entry",
         {"alpha.png"},
         {"--transparent", "7", "--fixed", "0-3"},
         [](vendrix_request* r) {
             EXPECT_VENDRIX_OK(r, vendrix_request_set_transparent(r, 7));
             EXPECT_VENDRIX_OK(r, vendrix_request_set_marks(r, "0-3", VENDRIX_MARK_FIXED));
         },
         ".png",
         "final.png"},
        {"transparent pixels reduced by their colors", {"alpha.png"}, {}, [](vendrix_request*) {}, ".bmp", "final.bmp"},
        {"three images to one palette",
         {"tiles.bmp", "wide.png", "four.pcx"},
         {},
         [](vendrix_request*) {},
         ".png",
         "final.txt"},
        {"three images, every option",
         {"alpha.png", "tiles.bmp", "wide.png"},
         {"--palette", in.file("start.pal"), "--fixed", "0-7", "--unusable", "250-255", "--transparent", "9",
          "--refine", "--png-compression", "9"},
         [&](vendrix_request* r) {
             EXPECT_VENDRIX_OK(r, vendrix_request_load_palette(r, in.file("start.pal").c_str()));
             EXPECT_VENDRIX_OK(r, vendrix_request_set_marks(r, "0-7", VENDRIX_MARK_FIXED));
             EXPECT_VENDRIX_OK(r, vendrix_request_set_marks(r, "250-255", VENDRIX_MARK_UNUSABLE));
             EXPECT_VENDRIX_OK(r, vendrix_request_set_transparent(r, 9));
             EXPECT_VENDRIX_OK(r, vendrix_request_set_refine(r, 1));
             EXPECT_VENDRIX_OK(r, vendrix_request_set_png_compression(r, 9));
         },
         ".png",
         "final.pcx"},
        {"three images to PCX results",
         {"four.pcx", "alpha.png", "tiles.bmp"},
         {},
         [](vendrix_request*) {},
         ".pcx",
         "final.pal"},
    };
    // Fresh folders for each case, so files of one case cannot meet another's comparison.
    for (const option_set& set : cases) {
        SCOPED_TRACE(set.i_name);
        vendrix_test::scratch_dir cli, api;
        run_cli(in, set.i_sources, set.i_options, set.i_extension, set.i_palette, cli.path());

        request_ptr request = new_request();
        ASSERT_NE(request, nullptr);
        // Sources are added in listed order, the order run_cli passes them, so result k lines up
        // with source k.
        for (const std::string& source : set.i_sources)
            EXPECT_VENDRIX_OK(request.get(), vendrix_request_add_file(request.get(), in.file(source).c_str()));
        // Settings are applied after the sources and before the reduction.
        set.i_setup(request.get());
        ASSERT_VENDRIX_OK(request.get(), vendrix_request_reduce(request.get()));
        save_all(request.get(), set.i_sources, set.i_extension, set.i_palette, api.path());
        expect_same_files(cli.path(), api.path());
    }
}

// Pictures added as pixels, with padded rows or not, must give the same saved bytes as
// vendrix-reduce reading the files those pixels were written to.
TEST(capi_results, pixels_in_memory_give_the_bytes_of_the_same_pixels_in_a_file)
{
    const sources in;
    // Rows with padding after them, as many callers hold them.
    const pixels paddedTiles = tileset_pixels(48, 40, VENDRIX_PIXELS_RGB, 1, 5);
    const pixels paddedAlpha = tileset_pixels(40, 32, VENDRIX_PIXELS_RGBA, 3, 12);
    struct memory_case {
        const char* i_name;
        std::vector<std::string> i_files;     // the files vendrix-reduce reads
        std::vector<const pixels*> i_pixels;  // the same pictures in memory (null: add the file)
        std::vector<std::string> i_options;
        // Passed to set_transparent in every case: -1 where the CLI gets no --transparent, the
        // same entry where it does.
        int i_transparent;
    };
    const std::vector<memory_case> cases = {
        {"RGB", {"tiles.bmp"}, {&paddedTiles}, {}, -1},
        {"RGBA with a transparent entry", {"alpha.png"}, {&paddedAlpha}, {"--transparent", "0"}, 0},
        {"RGBA without one", {"alpha.png"}, {&in.i_alpha}, {}, -1},
        {"pixels and a file to one palette",
         {"alpha.png", "four.pcx", "tiles.bmp"},
         {&paddedAlpha, nullptr, &in.i_tiles},
         {"--transparent", "255"},
         255},
    };
    for (const memory_case& set : cases) {
        SCOPED_TRACE(set.i_name);
        vendrix_test::scratch_dir cli, api;
        run_cli(in, set.i_files, set.i_options, ".png", "final.pal", cli.path());

        request_ptr request = new_request();
        ASSERT_NE(request, nullptr);
        for (std::size_t k = 0; k < set.i_files.size(); ++k) {
            const pixels* picture = set.i_pixels[k];
            // A null picture adds the file itself. Otherwise the pixels are added under the file's
            // name, so a request can mix both kinds of source.
            const int code = picture == nullptr
                                 ? vendrix_request_add_file(request.get(), in.file(set.i_files[k]).c_str())
                                 : vendrix_request_add_pixels(request.get(), set.i_files[k].c_str(),
                                                              picture->i_bytes.data(), picture->i_width,
                                                              picture->i_height, picture->i_stride, picture->i_layout);
            EXPECT_VENDRIX_OK(request.get(), code);
        }
        // Set in every case, including -1, so a request left without a transparent entry is also
        // covered.
        EXPECT_VENDRIX_OK(request.get(), vendrix_request_set_transparent(request.get(), set.i_transparent));
        ASSERT_VENDRIX_OK(request.get(), vendrix_request_reduce(request.get()));
        save_all(request.get(), set.i_files, ".png", "final.pal", api.path());
        expect_same_files(cli.path(), api.path());
    }
}

// Each result is saved as BMP and loaded back through the core bitmap. The indices, palette and
// transparent entry copied out through the C calls must equal the saved file's.
TEST(capi_results, indices_and_palette_copied_out_are_those_of_the_saved_result)
{
    const sources in;
    for (const std::vector<std::string>& files :
         std::vector<std::vector<std::string>>{{"alpha.png"}, {"tiles.bmp", "alpha.png", "wide.png"}}) {
        for (const int transparent : {-1, 12}) {
            SCOPED_TRACE(std::to_string(files.size()) + " sources, transparent entry " + std::to_string(transparent));
            vendrix_test::scratch_dir out;
            request_ptr request = new_request();
            ASSERT_NE(request, nullptr);
            for (const std::string& file : files)
                EXPECT_VENDRIX_OK(request.get(), vendrix_request_add_file(request.get(), in.file(file).c_str()));
            EXPECT_VENDRIX_OK(request.get(), vendrix_request_set_transparent(request.get(), transparent));
            ASSERT_VENDRIX_OK(request.get(), vendrix_request_reduce(request.get()));
            for (int k = 0; k < static_cast<int>(files.size()); ++k) {
                const std::string path = out.file(std::to_string(k) + ".bmp");
                ASSERT_VENDRIX_OK(request.get(),
                                  vendrix_request_save_result(request.get(), k, path.c_str(), VENDRIX_IMAGE_BMP));
                vendrix::bitmap saved;
                saved.create_load(path);

                // Copied with a stride wider than the rows: the bytes between rows stay as they were.
                int width = 0, height = 0;
                ASSERT_VENDRIX_OK(request.get(), vendrix_request_result_size(request.get(), k, &width, &height));
                ASSERT_EQ(width, saved.width());
                ASSERT_EQ(height, saved.height());
                // Three bytes of gap per row. The buffer needs no gap after the last row: for
                // alpha.png, 40 by 32, the stride is 43 and the size is 43 * 31 + 40 = 1373.
                const std::size_t stride = static_cast<std::size_t>(width) + 3;
                std::vector<unsigned char> indices(stride * static_cast<std::size_t>(height - 1) + width, 0xAB);
                ASSERT_VENDRIX_OK(request.get(), vendrix_request_result_indices(request.get(), k, indices.data(),
                                                                                indices.size(), stride));
                for (int y = 0; y < height; ++y) {
                    for (int x = 0; x < width; ++x)
                        ASSERT_EQ(indices[y * stride + x], saved.index_at(x, y)) << x << ", " << y;
                    // The gap bytes of every row but the last must still be 0xAB, so the copy may
                    // write only the width of each row. The last row has no gap in the buffer.
                    for (std::size_t x = width; y + 1 < height && x < stride; ++x)
                        ASSERT_EQ(indices[y * stride + x], 0xAB);
                }

                unsigned char rgb[768];
                ASSERT_VENDRIX_OK(request.get(), vendrix_request_result_palette(request.get(), rgb));
                for (int entry = 0; entry < 256; ++entry) {
                    // Each palette entry must match the saved BMP's RGBQUAD channels in red,
                    // green, blue order.
                    const vendrix::RGBQUAD& quad = saved.rgbquad_palette()[entry];
                    ASSERT_EQ((std::vector<int>{rgb[3 * entry], rgb[3 * entry + 1], rgb[3 * entry + 2]}),
                              (std::vector<int>{quad.rgbRed, quad.rgbGreen, quad.rgbBlue}))
                        << entry;
                }
                // Starts at -2 so an unwritten value fails. It must come back as the -1 or 12 that
                // was set.
                int entry = -2;
                ASSERT_VENDRIX_OK(request.get(), vendrix_request_result_transparent(request.get(), &entry));
                EXPECT_EQ(entry, transparent);
            }
        }
    }
}

// Stats text built from the C results must equal what vendrix-reduce --stats prints for the same
// sources and transparent entry.
TEST(capi_results, stats_are_what_vendrix_reduce_prints)
{
    const sources in;
    struct stats_case {
        std::vector<std::string> i_files;
        std::vector<std::string> i_options;
        int i_transparent;
    };
    const std::vector<stats_case> cases = {
        {{"tiles.bmp"}, {}, -1},
        {{"alpha.png"}, {"--transparent", "3"}, 3},
        {{"four.pcx"}, {}, -1},  // an exact result: infinite PSNR
        {{"tiles.bmp", "alpha.png", "wide.png"}, {"--transparent", "200"}, 200},
    };
    for (const stats_case& set : cases) {
        SCOPED_TRACE(set.i_files[0] + " and " + std::to_string(set.i_files.size() - 1) + " more");
        vendrix_test::scratch_dir out;
        std::vector<std::string> arguments = {"-q", "--stats"};
        arguments.insert(arguments.end(), set.i_options.begin(), set.i_options.end());
        request_ptr request = new_request();
        ASSERT_NE(request, nullptr);
        // With several sources, -o and the folder come before them. With one, the output path goes
        // after the source.
        if (set.i_files.size() > 1)
            arguments.insert(arguments.end(), {"-o", out.path().string()});
        for (const std::string& file : set.i_files) {
            arguments.push_back(in.file(file));
            EXPECT_VENDRIX_OK(request.get(), vendrix_request_add_file(request.get(), in.file(file).c_str()));
        }
        if (set.i_files.size() == 1)
            arguments.push_back(out.file("result.bmp"));
        const vendrix_cli_test::run_result printed = vendrix_cli_test::run(arguments);
        ASSERT_EQ(printed.exitCode, 0) << printed.err;

        EXPECT_VENDRIX_OK(request.get(), vendrix_request_set_transparent(request.get(), set.i_transparent));
        ASSERT_VENDRIX_OK(request.get(), vendrix_request_reduce(request.get()));
        std::string expected;
        // With one source, the printed text is result 0's stats with no indent.
        if (set.i_files.size() == 1) {
            expected = vendrix_capi_test::stats_text(request.get(), 0, "");
            // Index -1 with one source measures that source.
            EXPECT_EQ(vendrix_capi_test::stats_text(request.get(), -1, ""), expected);
        } else {
            // With several sources, each one's path, a colon and a newline come first, then its
            // stats indented by four spaces. Then comes "all N images:" with the combined stats
            // from index -1: for three files, "all 3 images:".
            for (std::size_t k = 0; k < set.i_files.size(); ++k)
                expected += in.file(set.i_files[k]) + ":\n" +
                            vendrix_capi_test::stats_text(request.get(), static_cast<int>(k), "    ");
            expected += "all " + std::to_string(set.i_files.size()) + " images:\n" +
                        vendrix_capi_test::stats_text(request.get(), -1, "    ");
        }
        EXPECT_EQ(printed.out, expected);
    }
}

// A second reduction without changes must give equal results. Adding a source clears the results,
// and reducing again gives what a request built with both sources gives.
TEST(capi_results, a_request_reduced_again_gives_the_same_results_and_an_added_source_drops_them)
{
    const sources in;
    request_ptr request = new_request();
    ASSERT_NE(request, nullptr);
    EXPECT_VENDRIX_OK(request.get(), vendrix_request_add_file(request.get(), in.file("tiles.bmp").c_str()));
    EXPECT_VENDRIX_OK(request.get(), vendrix_request_set_refine(request.get(), 1));
    ASSERT_VENDRIX_OK(request.get(), vendrix_request_reduce(request.get()));
    const std::vector<vendrix_capi_test::result_copy> first = copy_results(request.get());
    ASSERT_EQ(first.size(), 1u);
    // Reduced again with nothing changed, the results must equal the first ones.
    ASSERT_VENDRIX_OK(request.get(), vendrix_request_reduce(request.get()));
    EXPECT_TRUE(copy_results(request.get()) == first);

    // Another source: the results of one image are gone; a reduction gives those of both together.
    EXPECT_VENDRIX_OK(request.get(),
                      vendrix_request_add_pixels(request.get(), nullptr, in.i_wide.i_bytes.data(), in.i_wide.i_width,
                                                 in.i_wide.i_height, in.i_wide.i_stride, in.i_wide.i_layout));
    // Starts at -1 so the count must actually be written. After the new source it is 0.
    int count = -1;
    EXPECT_VENDRIX_OK(request.get(), vendrix_request_result_count(request.get(), &count));
    EXPECT_EQ(count, 0);
    ASSERT_VENDRIX_OK(request.get(), vendrix_request_reduce(request.get()));

    // Built from the two files, while the first request got wide as pixels, so this also checks
    // that those pixels and wide.png reduce alike.
    request_ptr together = new_request();
    ASSERT_NE(together, nullptr);
    EXPECT_VENDRIX_OK(together.get(), vendrix_request_add_file(together.get(), in.file("tiles.bmp").c_str()));
    EXPECT_VENDRIX_OK(together.get(), vendrix_request_add_file(together.get(), in.file("wide.png").c_str()));
    EXPECT_VENDRIX_OK(together.get(), vendrix_request_set_refine(together.get(), 1));
    ASSERT_VENDRIX_OK(together.get(), vendrix_request_reduce(together.get()));
    const std::vector<vendrix_capi_test::result_copy> both = copy_results(together.get());
    ASSERT_EQ(both.size(), 2u);
    EXPECT_TRUE(copy_results(request.get()) == both);
}
