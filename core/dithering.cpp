// Floyd–Steinberg and ordered dithering onto a chosen palette.
#include "dithering.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#include "nearestentry.h"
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
    explicit nearestongrid(const palette& p_usable) : i_entries(std::size_t(1) << (3 * GRID_BITS))
    {
        nearestentry search(p_usable);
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

// Serpentine Floyd–Steinberg over p_count memory rows from p_firstRow, going p_rowStep (1 or -1)
// from one to the next: the error flows on to the next row taken, and every other row runs right
// to left. The share carried on falls to nothing at edges (EDGE_STOP), so that an error does not
// cross into the next area of a dense palette, where it would show as specks of a far color. The error buffers
// hold, per pixel and channel, the sum of the weighted errors that reached it in 1/65536 of a
// level: 16 for the weights' denominator times the share carried on, in 1/4096.
template <typename RowDone>
bool diffuse_errors(const ditherpass& p_pass, int p_firstRow, int p_count, int p_rowStep, RowDone&& p_rowDone)
{
    const int width = p_pass.i_source.width();
    // The share of the error carried on, in 1/4096 (rounded).
    const int share = (p_pass.i_options.i_level * 4096 + dither_options::MAX_LEVEL / 2) / dither_options::MAX_LEVEL;
    constexpr int HALF = 1 << 15;
    nearestongrid search(p_pass.i_usable);
    int usableEntries = 0;
    for (int entry = 0; entry < palette::NUM_ENTRIES; ++entry)
        usableEntries += p_pass.i_usable.is_unusable(entry) ? 0 : 1;
    // Past any difference of colors (3 × 255) when the palette is sparse.
    const int stop = usableEntries < SPARSE_ENTRIES ? 3 * 255 + 1 : EDGE_STOP;
    // Three channels of width + 2 pixels: one spare pixel at each end takes what falls outside.
    std::vector<int> current(3 * (static_cast<std::size_t>(width) + 2));
    std::vector<int> next(current.size());
    std::vector<color> colors(static_cast<std::size_t>(width));
    std::vector<color> previous(static_cast<std::size_t>(width));
    // Per pixel of the row and of the row before: 1 when transparent.
    std::vector<std::uint8_t> hidden(static_cast<std::size_t>(width));
    std::vector<std::uint8_t> previousHidden(static_cast<std::size_t>(width));
    for (int taken = 0; taken < p_count; ++taken) {
        const int row = p_firstRow + taken * p_rowStep;
        if (taken > 0) {
            previous.swap(colors);
            previousHidden.swap(hidden);
        }
        read_row(p_pass.i_source, row, colors);
        for (int x = 0; x < width; ++x)
            hidden[static_cast<std::size_t>(x)] = p_pass.i_rules.transparent(row, x) ? 1 : 0;
        if (taken == 0) {
            previous = colors;
            previousHidden = hidden;
        }
        std::uint8_t* const out =
            p_pass.i_result.pixel_bytes() + static_cast<std::size_t>(row) * p_pass.i_result.stride();
        const bool leftToRight = taken % 2 == 0;
        const int step = leftToRight ? 1 : -1;
        std::fill(next.begin(), next.end(), 0);
        for (int k = 0; k < width; ++k) {
            const int x = leftToRight ? k : width - 1 - k;
            const color& source = colors[static_cast<std::size_t>(x)];
            const std::uint8_t nearest = out[x];
            if (hidden[static_cast<std::size_t>(x)] || p_pass.i_rules.exact(nearest, source))
                continue;  // keeps its entry, passes on no error
            int* const here = &current[3 * (static_cast<std::size_t>(x) + 1)];
            // The color with the error is kept inside the cube: the error a pixel passes on is then
            // at most its distance to an entry, and cannot grow from pixel to pixel on a palette
            // without the source's extremes (no white for a white sky).
            const int red = clamp_channel(source.i_red + ((here[0] + HALF) >> 16));
            const int green = clamp_channel(source.i_green + ((here[1] + HALF) >> 16));
            const int blue = clamp_channel(source.i_blue + ((here[2] + HALF) >> 16));
            const bool moved = red != source.i_red || green != source.i_green || blue != source.i_blue;
            const std::uint8_t entry = moved ? search.find(red, green, blue) : nearest;
            out[x] = entry;
            // Transparent neighbours have no color to make an edge with.
            int edge = 0;
            if (!previousHidden[static_cast<std::size_t>(x)])
                edge = channel_difference(source, previous[static_cast<std::size_t>(x)]);
            if (x > 0 && !hidden[static_cast<std::size_t>(x) - 1])
                edge = std::max(edge, channel_difference(source, colors[static_cast<std::size_t>(x) - 1]));
            if (x + 1 < width && !hidden[static_cast<std::size_t>(x) + 1])
                edge = std::max(edge, channel_difference(source, colors[static_cast<std::size_t>(x) + 1]));
            if (edge >= stop)
                continue;
            const int carried = share * (stop - edge) / stop;
            const color& chosen = p_pass.i_palette.i_colors[entry];
            const int errors[3] = {
                (red - chosen.i_red) * carried,
                (green - chosen.i_green) * carried,
                (blue - chosen.i_blue) * carried,
            };
            int* const ahead = here + 3 * step;
            int* const below = &next[3 * (static_cast<std::size_t>(x) + 1)];
            for (int c = 0; c < 3; ++c) {
                ahead[c] += errors[c] * 7;
                below[c - 3 * step] += errors[c] * 3;
                below[c] += errors[c] * 5;
                below[c + 3 * step] += errors[c];
            }
        }
        current.swap(next);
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

    plancache(const palette& p_palette, const palette& p_usable, int p_level)
        : i_palette(p_palette), i_search(p_usable), i_level(p_level), i_slots(SLOTS)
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
    plancache plans(p_pass.i_palette, p_pass.i_usable, p_pass.i_options.i_level);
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
                   const dither_options& p_options, bitmap& p_result, progressmonitor* p_monitor)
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
    const ditherpass pass{p_source, rules, p_palette, usable, p_options, p_result};

    // This thread reports the progress of both halves (they take about the same time) and tells
    // the other one to stop on a cancel.
    std::optional<pixelprogress> progress;
    if (p_monitor != nullptr)
        progress.emplace(*p_monitor, width * height);
    std::atomic<bool> stop{false};
    const int halves = static_cast<long long>(width) * height >= TWO_HALVES_MIN_PIXELS && height >= 2 ? 2 : 1;
    const auto reporting = [&] {
        if (!progress || progress->pixels_done(halves * width))
            return true;
        stop.store(true, std::memory_order_relaxed);
        return false;
    };
    const auto stopping = [&] { return !stop.load(std::memory_order_relaxed); };
    const int upper = height / halves;
    bool done;
    if (p_options.i_method == dither_method::floyd_steinberg) {
        // The lower half is diffused from its last row up, so that no error crosses the middle.
        if (halves == 1) {
            done = diffuse_errors(pass, 0, height, 1, reporting);
        } else {
            sidethread second([&] { diffuse_errors(pass, height - 1, height - upper, -1, stopping); });
            done = diffuse_errors(pass, 0, upper, 1, reporting);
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
