// Floyd–Steinberg and ordered dithering onto a chosen palette.
#include "dithering.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "colormatcher.h"
#include "pixelprogress.h"
#include "sidethread.h"
#include "sourcepixels.h"
#include "tilesetbitmap.h"

namespace vendrix {

std::optional<dither_method> dither_method_named(const std::string& p_name)
{
    for (const dither_method method : {dither_method::none, dither_method::floyd_steinberg, dither_method::ordered})
        if (p_name == dither_method_name(method))
            return method;
    return std::nullopt;
}

const char* dither_method_name(dither_method p_method)
{
    switch (p_method) {
    case dither_method::floyd_steinberg: return "fs";
    case dither_method::ordered: return "ordered";
    case dither_method::none: break;
    }
    return "none";
}

std::string dither_description(const dither_options& p_options)
{
    const std::string level = ", " + std::to_string(p_options.i_level) + " %";
    switch (p_options.i_method) {
    case dither_method::floyd_steinberg: return "Floyd-Steinberg" + level;
    case dither_method::ordered:
        return "ordered " + std::to_string(p_options.i_matrixSize) + "x" + std::to_string(p_options.i_matrixSize) +
               level;
    case dither_method::none: break;
    }
    return "none";
}

bool dither_options_valid(const dither_options& p_options)
{
    return p_options.i_level >= 0 && p_options.i_level <= dither_options::MAX_LEVEL &&
           (p_options.i_matrixSize == 2 || p_options.i_matrixSize == 4 || p_options.i_matrixSize == 8);
}

namespace {

// Images of at least this many pixels (and two rows) are dithered as two halves, each on its own
// thread; the halves are part of the method, so the bytes do not depend on the threads there are.
constexpr long long TWO_HALVES_MIN_PIXELS = 1 << 16;

// What both methods need to know of a pixel beside its color.
class pixelrules {
public:
    pixelrules(const bitmap& p_source, const palette& p_palette, int p_transparentEntry)
        : i_source(p_source), i_palette(p_palette), i_transparentEntry(p_transparentEntry)
    {
    }

    // True when the pixel at p_x of memory row p_row is transparent and keeps the transparent
    // entry.
    bool transparent(int p_row, int p_x) const
    {
        if (i_transparentEntry < 0 || i_source.bits_per_pixel() != 32 || !i_source.has_alpha())
            return false;
        const std::uint8_t* const row = i_source.pixel_bytes() + static_cast<std::size_t>(p_row) * i_source.stride();
        return row[4 * static_cast<std::size_t>(p_x) + 3] < tilesetbitmap::TRANSPARENT_BELOW;
    }
    // True when the color is exactly that of the entry the reduction gave the pixel, which is then
    // an entry of that color.
    bool exact(std::uint8_t p_entry, const color& p_color) const { return i_palette.i_colors[p_entry] == p_color; }

private:
    const bitmap& i_source;
    const palette& i_palette;
    int i_transparentEntry;
};

// The nearest usable entry of colors that dithering makes up (a source color plus an error, or a
// plan's next target), on a grid of four levels per channel: the entry nearest to the middle of
// each cell, all found at the start, many at a time, into a table small enough to stay in the
// processor's cache. What the grid gives up is carried on as error, or is below what a pattern
// shows.
class nearestongrid {
public:
    nearestongrid(const palette& p_usable, color_space p_space) : i_entries(std::size_t(1) << (3 * GRID_BITS))
    {
        colormatcher search(p_usable, p_space);
        // Each cell of the search holds 4 x 4 x 4 grid cells: their middles are found together.
        constexpr int PER_SEARCH_CELL = 1 << (nearestentry::CELL_BITS - SHIFT);
        constexpr int SEARCH_CELLS = 256 >> nearestentry::CELL_BITS;
        color middles[PER_SEARCH_CELL * PER_SEARCH_CELL * PER_SEARCH_CELL];
        std::uint8_t found[PER_SEARCH_CELL * PER_SEARCH_CELL * PER_SEARCH_CELL];
        for (int red = 0; red < SEARCH_CELLS; ++red) {
            for (int green = 0; green < SEARCH_CELLS; ++green) {
                for (int blue = 0; blue < SEARCH_CELLS; ++blue) {
                    int count = 0;
                    for (int r = 0; r < PER_SEARCH_CELL; ++r)
                        for (int g = 0; g < PER_SEARCH_CELL; ++g)
                            for (int b = 0; b < PER_SEARCH_CELL; ++b)
                                middles[count++] =
                                    color(middle(red * PER_SEARCH_CELL + r), middle(green * PER_SEARCH_CELL + g),
                                          middle(blue * PER_SEARCH_CELL + b));
                    search.find_in_cell(middles, count, found);
                    for (int k = 0; k < count; ++k)
                        i_entries[key(middles[k].i_red, middles[k].i_green, middles[k].i_blue)] = found[k];
                }
            }
        }
    }

    std::uint8_t find(int p_red, int p_green, int p_blue) const { return i_entries[key(p_red, p_green, p_blue)]; }

private:
    static constexpr int SHIFT = 2;
    static constexpr int GRID_BITS = 8 - SHIFT;

    static std::size_t key(int p_red, int p_green, int p_blue)
    {
        return (static_cast<std::size_t>(p_red >> SHIFT) << (2 * GRID_BITS)) |
               (static_cast<std::size_t>(p_green >> SHIFT) << GRID_BITS) | static_cast<std::size_t>(p_blue >> SHIFT);
    }
    // The middle of grid cell p_cell of a channel.
    static std::uint8_t middle(int p_cell) { return static_cast<std::uint8_t>((p_cell << SHIFT) | (1 << (SHIFT - 1))); }

    // Per grid cell: the entry nearest to its middle.
    std::vector<std::uint8_t> i_entries;
};

int clamp_channel(int p_value)
{
    return std::clamp(p_value, 0, 255);
}

// Reads the colors of memory row p_row of p_source into p_colors.
void read_row(const bitmap& p_source, int p_row, std::vector<color>& p_colors)
{
    visit_source_row_part(p_source, p_row, 0, p_source.width(),
                          [&](int, int p_x, std::uint8_t p_red, std::uint8_t p_green, std::uint8_t p_blue) {
                              p_colors[static_cast<std::size_t>(p_x)] = color(p_red, p_green, p_blue);
                              return true;
                          });
}

// What one pass of a method over a run of rows is given.
struct ditherpass {
    const bitmap& i_source;
    const pixelrules& i_rules;
    const palette& i_palette;
    const palette& i_usable;
    const dither_options& i_options;
    bitmap& i_result;
    // The space in which the nearest entries are found; the errors and mixes are RGB.
    color_space i_space;
};

// How much less error is carried on from a pixel at an edge: none from a pixel whose color
// differs from a neighbour's by EDGE_STOP or more (summed over the channels), where a pattern
// would only blur the edge and its error would show as specks of a far color beyond it, and all
// of it in smooth areas. On a palette of fewer than SPARSE_ENTRIES usable entries every change of
// shade is such an "edge", and the error must flow for the shade to show: there it always does.
constexpr int EDGE_STOP = 64;
constexpr int SPARSE_ENTRIES = 64;

// The sum over the channels of the differences between two colors.
int channel_difference(const color& p_first, const color& p_second)
{
    return std::abs(p_first.i_red - p_second.i_red) + std::abs(p_first.i_green - p_second.i_green) +
           std::abs(p_first.i_blue - p_second.i_blue);
}

// Serpentine Floyd–Steinberg over a band of memory rows, taken one after another in one
// direction (down or up the image): the error flows on to the next row taken, and every other row
// runs right to left. The share carried on falls to nothing at edges (EDGE_STOP), so that an
// error does not cross into the next area of a dense palette, where it would show as specks of a
// far color. The error buffers hold, per pixel and channel, the sum of the weighted errors that
// reached it in 1/65536 of a level: 16 for the weights' denominator times the share carried on,
// in 1/4096. Each row is prepared first (colors, which pixels keep their entry, the share each
// pixel carries on), so that the pass along the row does only what depends on the error.
class diffusionband {
public:
    diffusionband(const ditherpass& p_pass, const nearestongrid& p_search, int p_firstRow, int p_count, int p_rowStep)
        : i_pass(p_pass)
        , i_search(p_search)
        , i_width(p_pass.i_source.width())
        , i_firstRow(p_firstRow)
        , i_count(p_count)
        , i_rowStep(p_rowStep)
        , i_current(3 * (static_cast<std::size_t>(i_width) + 2))
        , i_next(i_current.size())
        , i_colors(static_cast<std::size_t>(i_width))
        , i_previous(static_cast<std::size_t>(i_width))
        , i_hidden(static_cast<std::size_t>(i_width))
        , i_previousHidden(static_cast<std::size_t>(i_width))
        , i_carried(static_cast<std::size_t>(i_width))
    {
        int usableEntries = 0;
        for (int entry = 0; entry < palette::NUM_ENTRIES; ++entry)
            usableEntries += p_pass.i_usable.is_unusable(entry) ? 0 : 1;
        // Past any difference of colors (3 × 255) when the palette is sparse.
        i_stop = usableEntries < SPARSE_ENTRIES ? 3 * 255 + 1 : EDGE_STOP;
        // The share of the error carried on, in 1/4096 (rounded).
        i_share = (p_pass.i_options.i_level * 4096 + dither_options::MAX_LEVEL / 2) / dither_options::MAX_LEVEL;
    }

    int rows() const { return i_count; }

    // Prepares row p_taken of the band (0 first).
    void begin_row(int p_taken)
    {
        i_row = i_firstRow + p_taken * i_rowStep;
        if (p_taken > 0) {
            i_previous.swap(i_colors);
            i_previousHidden.swap(i_hidden);
        }
        read_row(i_pass.i_source, i_row, i_colors);
        for (int x = 0; x < i_width; ++x)
            i_hidden[static_cast<std::size_t>(x)] = i_pass.i_rules.transparent(i_row, x) ? 1 : 0;
        if (p_taken == 0) {
            i_previous = i_colors;
            i_previousHidden = i_hidden;
        }
        i_out = i_pass.i_result.pixel_bytes() + static_cast<std::size_t>(i_row) * i_pass.i_result.stride();
        i_leftToRight = p_taken % 2 == 0;
        i_step = i_leftToRight ? 1 : -1;
        std::fill(i_next.begin(), i_next.end(), 0);
        // Per pixel: the share it carries on (0 at an edge), or -1 when it keeps its entry.
        for (int x = 0; x < i_width; ++x) {
            const std::size_t at = static_cast<std::size_t>(x);
            const color& source = i_colors[at];
            if (i_hidden[at] || i_pass.i_rules.exact(i_out[x], source)) {
                i_carried[at] = -1;
                continue;
            }
            // Transparent neighbours have no color to make an edge with.
            int edge = i_previousHidden[at] ? 0 : channel_difference(source, i_previous[at]);
            if (x > 0 && !i_hidden[at - 1])
                edge = std::max(edge, channel_difference(source, i_colors[at - 1]));
            if (x + 1 < i_width && !i_hidden[at + 1])
                edge = std::max(edge, channel_difference(source, i_colors[at + 1]));
            i_carried[at] = edge >= i_stop ? 0 : i_share * (i_stop - edge) / i_stop;
        }
    }

    // Dithers pixel p_k of the row in the row's direction.
    void pixel(int p_k)
    {
        constexpr int HALF = 1 << 15;
        const int x = i_leftToRight ? p_k : i_width - 1 - p_k;
        const std::size_t at = static_cast<std::size_t>(x);
        const int carried = i_carried[at];
        if (carried < 0)
            return;  // keeps its entry, passes on no error
        const color& source = i_colors[at];
        int* const here = &i_current[3 * (at + 1)];
        // The color with the error is kept inside the cube: the error a pixel passes on is then at
        // most its distance to an entry, and cannot grow from pixel to pixel on a palette without
        // the source's extremes (no white for a white sky).
        const int red = clamp_channel(source.i_red + ((here[0] + HALF) >> 16));
        const int green = clamp_channel(source.i_green + ((here[1] + HALF) >> 16));
        const int blue = clamp_channel(source.i_blue + ((here[2] + HALF) >> 16));
        const bool moved = red != source.i_red || green != source.i_green || blue != source.i_blue;
        const std::uint8_t entry = moved ? i_search.find(red, green, blue) : i_out[x];
        i_out[x] = entry;
        if (carried == 0)
            return;
        const color& chosen = i_pass.i_palette.i_colors[entry];
        const int errors[3] = {
            (red - chosen.i_red) * carried,
            (green - chosen.i_green) * carried,
            (blue - chosen.i_blue) * carried,
        };
        int* const ahead = here + 3 * i_step;
        int* const below = &i_next[3 * (at + 1)];
        for (int c = 0; c < 3; ++c) {
            ahead[c] += errors[c] * 7;
            below[c - 3 * i_step] += errors[c] * 3;
            below[c] += errors[c] * 5;
            below[c + 3 * i_step] += errors[c];
        }
    }

    void end_row() { i_current.swap(i_next); }

private:
    const ditherpass& i_pass;
    const nearestongrid& i_search;
    int i_width;
    int i_firstRow;
    int i_count;
    int i_rowStep;
    int i_stop = EDGE_STOP;
    int i_share = 0;
    int i_row = 0;
    bool i_leftToRight = true;
    int i_step = 1;
    std::uint8_t* i_out = nullptr;
    // Three channels of width + 2 pixels: one spare pixel at each end takes what falls outside.
    std::vector<int> i_current;
    std::vector<int> i_next;
    std::vector<color> i_colors;
    std::vector<color> i_previous;
    // Per pixel of the row and of the row before: 1 when transparent.
    std::vector<std::uint8_t> i_hidden;
    std::vector<std::uint8_t> i_previousHidden;
    std::vector<int> i_carried;
};

// Diffuses the errors of two bands of the same width side by side, pixel by pixel, so that the
// processor works on the two independent chains of errors at once; a band of more rows finishes
// alone. p_rowDone() is called after each pair of rows and stops the pass when it returns false.
template <typename RowDone>
bool diffuse_two_bands(diffusionband& p_first, diffusionband& p_second, int p_width, RowDone&& p_rowDone)
{
    const int rows = std::max(p_first.rows(), p_second.rows());
    for (int taken = 0; taken < rows; ++taken) {
        const bool first = taken < p_first.rows();
        const bool second = taken < p_second.rows();
        if (first)
            p_first.begin_row(taken);
        if (second)
            p_second.begin_row(taken);
        if (first && second) {
            for (int k = 0; k < p_width; ++k) {
                p_first.pixel(k);
                p_second.pixel(k);
            }
        } else {
            diffusionband& alone = first ? p_first : p_second;
            for (int k = 0; k < p_width; ++k)
                alone.pixel(k);
        }
        if (first)
            p_first.end_row();
        if (second)
            p_second.end_row();
        if (!p_rowDone())
            return false;
    }
    return true;
}

// The Bayer threshold matrix of side p_size (2, 4 or 8): every value 0..p_size² - 1 once, each
// next value as far as possible from the earlier ones.
std::vector<int> bayer_matrix(int p_size)
{
    std::vector<int> matrix{0};
    for (int side = 1; side < p_size; side *= 2) {
        const int wide = 2 * side;
        std::vector<int> larger(static_cast<std::size_t>(wide * wide));
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                const int value = 4 * matrix[static_cast<std::size_t>(y * side + x)];
                larger[static_cast<std::size_t>(y * wide + x)] = value;
                larger[static_cast<std::size_t>(y * wide + x + side)] = value + 2;
                larger[static_cast<std::size_t>((y + side) * wide + x)] = value + 3;
                larger[static_cast<std::size_t>((y + side) * wide + x + side)] = value + 1;
            }
        }
        matrix.swap(larger);
    }
    return matrix;
}

// The plans of ordered dithering: for a color, PLAN_CANDIDATES entries chosen one after another,
// each the nearest to the color plus the error the ones before left (times the level), so that
// together they mix to the color; sorted by lightness (then by their order), so that the pattern's
// low thresholds take the dark ones. Plans are made for the middle of cells of four levels per
// channel (finer cells cost more plans than the pattern shows) and kept in a small table where
// the last one made for a slot stays: neighbouring pixels mostly share a cell.
class plancache {
public:
    static constexpr int PLAN_CANDIDATES = 16;

    plancache(const palette& p_palette, const palette& p_usable, int p_level, color_space p_space)
        : i_palette(p_palette), i_search(p_usable, p_space), i_level(p_level), i_slots(SLOTS)
    {
    }

    const std::uint8_t* plan(const color& p_color)
    {
        const std::uint32_t cell = (static_cast<std::uint32_t>(p_color.i_red >> CELL_SHIFT) << 16) |
                                   (static_cast<std::uint32_t>(p_color.i_green >> CELL_SHIFT) << 8) |
                                   static_cast<std::uint32_t>(p_color.i_blue >> CELL_SHIFT);
        slot& kept = i_slots[(cell * 2654435761u) >> (32 - SLOT_BITS)];
        if (kept.i_cell != cell + 1) {
            constexpr int MIDDLE = (1 << CELL_SHIFT) >> 1;
            make(color(static_cast<std::uint8_t>((p_color.i_red >> CELL_SHIFT << CELL_SHIFT) | MIDDLE),
                       static_cast<std::uint8_t>((p_color.i_green >> CELL_SHIFT << CELL_SHIFT) | MIDDLE),
                       static_cast<std::uint8_t>((p_color.i_blue >> CELL_SHIFT << CELL_SHIFT) | MIDDLE)),
                 kept.i_plan);
            kept.i_cell = cell + 1;
        }
        return kept.i_plan;
    }

private:
    // Plans are kept per cell of 4 levels per channel, made for the cell's middle.
    static constexpr int CELL_SHIFT = 2;
    static constexpr int SLOT_BITS = 16;
    static constexpr std::size_t SLOTS = std::size_t(1) << SLOT_BITS;
    struct slot {
        // The cell + 1 whose plan the slot holds, or 0.
        std::uint32_t i_cell = 0;
        std::uint8_t i_plan[PLAN_CANDIDATES];
    };

    void make(const color& p_color, std::uint8_t* p_plan)
    {
        int errorRed = 0;
        int errorGreen = 0;
        int errorBlue = 0;
        for (int k = 0; k < PLAN_CANDIDATES; ++k) {
            p_plan[k] = i_search.find(clamp_channel(p_color.i_red + errorRed * i_level / dither_options::MAX_LEVEL),
                                      clamp_channel(p_color.i_green + errorGreen * i_level / dither_options::MAX_LEVEL),
                                      clamp_channel(p_color.i_blue + errorBlue * i_level / dither_options::MAX_LEVEL));
            const color& chosen = i_palette.i_colors[p_plan[k]];
            errorRed += p_color.i_red - chosen.i_red;
            errorGreen += p_color.i_green - chosen.i_green;
            errorBlue += p_color.i_blue - chosen.i_blue;
        }
        const auto lightness = [&](std::uint8_t p_entry) {
            const color& c = i_palette.i_colors[p_entry];
            return 299 * c.i_red + 587 * c.i_green + 114 * c.i_blue;
        };
        std::stable_sort(p_plan, p_plan + PLAN_CANDIDATES,
                         [&](std::uint8_t p_a, std::uint8_t p_b) { return lightness(p_a) < lightness(p_b); });
    }

    const palette& i_palette;
    nearestongrid i_search;
    int i_level;
    std::vector<slot> i_slots;
};

// Ordered dithering of p_count memory rows from p_firstRow: each pixel takes the candidate of its
// color's plan that its threshold in the Bayer pattern points at, so that the pixels of an area
// of one color show the whole mix, on any palette. Level 0 leaves every pixel as it is.
template <typename RowDone>
bool order_pixels(const ditherpass& p_pass, int p_firstRow, int p_count, RowDone&& p_rowDone)
{
    const int width = p_pass.i_source.width();
    const int size = p_pass.i_options.i_matrixSize;
    const std::vector<int> matrix = bayer_matrix(size);
    const int cells = size * size;
    plancache plans(p_pass.i_palette, p_pass.i_usable, p_pass.i_options.i_level, p_pass.i_space);
    std::vector<color> colors(static_cast<std::size_t>(width));
    for (int row = p_firstRow; row < p_firstRow + p_count; ++row) {
        read_row(p_pass.i_source, row, colors);
        std::uint8_t* const out =
            p_pass.i_result.pixel_bytes() + static_cast<std::size_t>(row) * p_pass.i_result.stride();
        const int* const thresholds = &matrix[static_cast<std::size_t>((row % size) * size)];
        for (int x = 0; x < width; ++x) {
            const color& source = colors[static_cast<std::size_t>(x)];
            if (p_pass.i_options.i_level == 0 || p_pass.i_rules.exact(out[x], source) ||
                p_pass.i_rules.transparent(row, x))
                continue;
            out[x] = plans.plan(source)[thresholds[x % size] * plancache::PLAN_CANDIDATES / cells];
        }
        if (!p_rowDone())
            return false;
    }
    return true;
}

}  // namespace

void dither_pixels(const bitmap& p_source, const palette& p_palette, int p_transparentEntry,
                   const dither_options& p_options, bitmap& p_result, progressmonitor* p_monitor, color_space p_space)
{
    if (p_options.i_method == dither_method::none)
        return;
    const int width = p_source.width();
    const int height = p_source.height();
    if (p_monitor != nullptr) {
        p_monitor->add_message("Dithering (" + dither_description(p_options) + ")...");
        p_monitor->set_progress(0, width * height);
    }
    // The transparent entry is for transparent pixels alone.
    palette usable = p_palette;
    copy_marks(p_palette, usable);
    if (p_transparentEntry >= 0)
        usable.set_unusable(p_transparentEntry);
    const pixelrules rules(p_source, p_palette, p_transparentEntry);
    const ditherpass pass{p_source, rules, p_palette, usable, p_options, p_result, p_space};

    // This thread reports the progress of both halves (they take about the same time) and tells
    // the other one to stop on a cancel.
    std::optional<pixelprogress> progress;
    if (p_monitor != nullptr)
        progress.emplace(*p_monitor, width * height);
    std::atomic<bool> stop{false};
    const int halves = static_cast<long long>(width) * height >= TWO_HALVES_MIN_PIXELS && height >= 2 ? 2 : 1;
    // A call of reporting stands for a row of each half, or for Floyd–Steinberg a row of each of
    // its two bands per half.
    const int rowsPerCall = p_options.i_method == dither_method::floyd_steinberg ? 2 * halves : halves;
    const auto reporting = [&] {
        if (!progress || progress->pixels_done(std::min(rowsPerCall * width, width * height - progress->done())))
            return true;
        stop.store(true, std::memory_order_relaxed);
        return false;
    };
    const auto stopping = [&] { return !stop.load(std::memory_order_relaxed); };
    const int upper = height / halves;
    bool done;
    if (p_options.i_method == dither_method::floyd_steinberg) {
        // Four bands, two on each thread, side by side: the first of each half runs down from the
        // half's first row, the second up from its last, so that no error crosses between bands.
        const nearestongrid search(usable, p_space);
        const auto diffuse_half = [&](int p_first, int p_count, auto&& p_rowDone) {
            const int top = p_count / 2;
            diffusionband down(pass, search, p_first, top, 1);
            diffusionband up(pass, search, p_first + p_count - 1, p_count - top, -1);
            return diffuse_two_bands(down, up, width, p_rowDone);
        };
        if (halves == 1) {
            done = diffuse_half(0, height, reporting);
        } else {
            sidethread second([&] { diffuse_half(upper, height - upper, stopping); });
            done = diffuse_half(0, upper, reporting);
            second.join();
        }
    } else if (halves == 1) {
        done = order_pixels(pass, 0, height, reporting);
    } else {
        sidethread second([&] { order_pixels(pass, upper, height - upper, stopping); });
        done = order_pixels(pass, 0, upper, reporting);
        second.join();
    }
    if (done && progress)
        done = progress->pixels_done(width * height - progress->done());
    if (done && p_monitor != nullptr)
        p_monitor->add_message("done.\n");
}

}  // namespace vendrix
