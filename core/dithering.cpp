// Floyd–Steinberg and ordered dithering onto a chosen palette.
#include "dithering.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

    // True when some pixels may be transparent and keep the transparent entry.
    bool any_transparent() const
    {
        return i_transparentEntry >= 0 && i_source.bits_per_pixel() == 32 && i_source.has_alpha();
    }
    // True when the pixel at p_x of memory row p_row is transparent and keeps the transparent
    // entry.
    bool transparent(int p_row, int p_x) const
    {
        if (!any_transparent())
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
        // The reds in two halves, each on its own thread with its own search.
        run_in_two_halves(SEARCH_CELLS,
                          [&](int p_firstRed, int p_endRed) { fill(p_usable, p_space, p_firstRed, p_endRed); });
    }

    std::uint8_t find(int p_red, int p_green, int p_blue) const { return i_entries[key(p_red, p_green, p_blue)]; }
    // The table that find reads, at key().
    const std::uint8_t* table() const { return i_entries.data(); }

    static constexpr std::size_t key(int p_red, int p_green, int p_blue)
    {
        return (static_cast<std::size_t>(p_red >> SHIFT) << (2 * GRID_BITS)) |
               (static_cast<std::size_t>(p_green >> SHIFT) << GRID_BITS) | static_cast<std::size_t>(p_blue >> SHIFT);
    }

private:
    static constexpr int SHIFT = 2;
    static constexpr int GRID_BITS = 8 - SHIFT;
    // Each cell of the search holds 4 x 4 x 4 grid cells: their middles are found together.
    static constexpr int PER_SEARCH_CELL = 1 << (nearestentry::CELL_BITS - SHIFT);
    static constexpr int SEARCH_CELLS = 256 >> nearestentry::CELL_BITS;

    // Fills the grid cells of the search cells whose red is from p_firstRed up to p_endRed.
    void fill(const palette& p_usable, color_space p_space, int p_firstRed, int p_endRed)
    {
        colormatcher search(p_usable, p_space);
        color middles[PER_SEARCH_CELL * PER_SEARCH_CELL * PER_SEARCH_CELL];
        std::uint8_t found[PER_SEARCH_CELL * PER_SEARCH_CELL * PER_SEARCH_CELL];
        for (int red = p_firstRed; red < p_endRed; ++red) {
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
// Matched in Oklab, the entries of a palette lie more evenly over what people see, and the shades
// between them need the error to cross slightly stronger changes (measured on photographs and tile
// sheets: 80 keeps the blurred detail that 64 loses there).
constexpr int EDGE_STOP = 64;
constexpr int EDGE_STOP_OKLAB = 80;
constexpr int SPARSE_ENTRIES = 64;

// A color as one number: red, green and blue in bytes 2, 1 and 0.
std::uint32_t key_of(const color& p_color)
{
    return (std::uint32_t(p_color.i_red) << 16) | (std::uint32_t(p_color.i_green) << 8) | p_color.i_blue;
}

// The sum over the channels of the differences between two colors given as numbers (key_of).
int key_difference(std::uint32_t p_first, std::uint32_t p_second)
{
    int sum = 0;
    for (int shift = 0; shift < 24; shift += 8)
        sum += std::abs(static_cast<int>((p_first >> shift) & 0xFF) - static_cast<int>((p_second >> shift) & 0xFF));
    return sum;
}

// Per pixel of a row of p_width colors as numbers (p_keys, with one more before and after the
// row): into p_edges (p_width + 3 values), the largest key_difference to its left and right
// neighbours and to the pixel above (p_above).
void find_edges(const std::uint32_t* p_keys, const std::uint32_t* p_above, int p_width, int* p_edges)
{
    int x = 0;
#if defined(__SSE2__)
    // Four pixels at a time: the sum of absolute differences of each pixel's bytes, taken for the
    // even and the odd pixels apart (psadbw adds eight bytes, two pixels).
    const __m128i evenPixels = _mm_set_epi32(0, -1, 0, -1);
    const auto differences = [&](__m128i p_first, __m128i p_second) {
        const __m128i even = _mm_sad_epu8(_mm_and_si128(p_first, evenPixels), _mm_and_si128(p_second, evenPixels));
        const __m128i odd = _mm_sad_epu8(_mm_srli_epi64(p_first, 32), _mm_srli_epi64(p_second, 32));
        return _mm_or_si128(even, _mm_slli_epi64(odd, 32));
    };
    for (; x + 4 <= p_width; x += 4) {
        const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_keys + x));
        const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_keys + x - 1));
        const __m128i right = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_keys + x + 1));
        const __m128i above = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_above + x));
        // The sums stay below 2^15: the largest of them as 16-bit numbers is that of 32-bit ones.
        const __m128i edge =
            _mm_max_epi16(_mm_max_epi16(differences(here, left), differences(here, right)), differences(here, above));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(p_edges + x), edge);
    }
#endif
    for (; x < p_width; ++x)
        p_edges[x] =
            std::max(std::max(key_difference(p_keys[x], p_keys[x - 1]), key_difference(p_keys[x], p_keys[x + 1])),
                     key_difference(p_keys[x], p_above[x]));
}

// A channel of a color with an error, clamped into 0..255, as a part of a 64-bit number: bits 0..31
// the clamped color as a number (key_of), bits 32 on its cell of nearestongrid (the key there).
// The three channels' parts are joined by or. A channel's value with its error lies within
// -256..511 (the errors that reach a pixel add up to at most 255 levels), at CLAMPED_OFFSET + value.
struct clamped_channels {
    std::array<std::uint64_t, 1024> i_red;
    std::array<std::uint64_t, 1024> i_green;
    std::array<std::uint64_t, 1024> i_blue;
};
constexpr int CLAMPED_OFFSET = 512;

constexpr clamped_channels make_clamped_channels()
{
    clamped_channels tables{};
    for (int k = 0; k < 1024; ++k) {
        const std::uint64_t value = static_cast<std::uint64_t>(std::clamp(k - CLAMPED_OFFSET, 0, 255));
        const std::uint64_t red = nearestongrid::key(static_cast<int>(value), 0, 0);
        const std::uint64_t green = nearestongrid::key(0, static_cast<int>(value), 0);
        const std::uint64_t blue = nearestongrid::key(0, 0, static_cast<int>(value));
        tables.i_red[static_cast<std::size_t>(k)] = (value << 16) | (red << 32);
        tables.i_green[static_cast<std::size_t>(k)] = (value << 8) | (green << 32);
        tables.i_blue[static_cast<std::size_t>(k)] = value | (blue << 32);
    }
    return tables;
}
constexpr clamped_channels CLAMPED = make_clamped_channels();

// Serpentine Floyd–Steinberg over a band of memory rows, taken one after another in one
// direction (down or up the image): the error flows on to the next row taken, and every other row
// runs right to left. The share carried on falls to nothing at edges (EDGE_STOP), so that an
// error does not cross into the next area of a dense palette, where it would show as specks of a
// far color. Errors are counted in 1/65536 of a level: 16 for the weights' denominator times the
// share carried on, in 1/4096. The pass along a row writes each pixel's error once; the next row
// gathers its shares (3/16, 5/16, 1/16) from there before its own pass, and the error for the next
// pixel of the row (its 7/16) is carried by the caller from pixel to pixel (`carry`), out of
// memory. Each row is prepared first (colors, the error from above, which pixels keep their entry,
// the share each pixel carries on), so that the pass along the row does only what depends on the
// error: a few table lookups and sums per pixel.
class diffusionband {
public:
    // The error that a pixel passes on to the next one of its row.
    struct carry {
        int i_red = 0;
        int i_green = 0;
        int i_blue = 0;
    };

    diffusionband(const ditherpass& p_pass, const nearestongrid& p_search, int p_firstRow, int p_count, int p_rowStep)
        : i_pass(p_pass)
        , i_search(p_search)
        , i_width(p_pass.i_source.width())
        , i_firstRow(p_firstRow)
        , i_count(p_count)
        , i_rowStep(p_rowStep)
        , i_anyHidden(p_pass.i_rules.any_transparent())
        , i_current(3 * (static_cast<std::size_t>(i_width) + 2))
        , i_errors(i_current.size())
        , i_aboveErrors(i_current.size())
        , i_colors(static_cast<std::size_t>(i_width))
        , i_keys(static_cast<std::size_t>(i_width) + 2)
        , i_aboveKeys(i_keys.size())
        , i_hidden(static_cast<std::size_t>(i_width))
        , i_previousHidden(static_cast<std::size_t>(i_width))
        , i_edges(static_cast<std::size_t>(i_width) + 3)
        , i_carried(static_cast<std::size_t>(i_width))
        , i_chosen(static_cast<std::size_t>(i_width))
    {
        int usableEntries = 0;
        for (int entry = 0; entry < palette::NUM_ENTRIES; ++entry)
            usableEntries += p_pass.i_usable.is_unusable(entry) ? 0 : 1;
        // Past any difference of colors (3 × 255) when the palette is sparse.
        const int stop = usableEntries < SPARSE_ENTRIES         ? 3 * 255 + 1
                         : p_pass.i_space == color_space::oklab ? EDGE_STOP_OKLAB
                                                                : EDGE_STOP;
        // The share of the error carried on, in 1/4096 (rounded), for each difference to a
        // neighbour.
        const int share = (p_pass.i_options.i_level * 4096 + dither_options::MAX_LEVEL / 2) / dither_options::MAX_LEVEL;
        for (int edge = 0; edge <= 3 * 255; ++edge)
            i_shareAt[static_cast<std::size_t>(edge)] = edge >= stop ? 0 : share * (stop - edge) / stop;
        for (int entry = 0; entry < palette::NUM_ENTRIES; ++entry)
            i_entryKeys[static_cast<std::size_t>(entry)] = key_of(p_pass.i_palette.i_colors[entry]);
    }

    int rows() const { return i_count; }

    // Prepares row p_taken of the band (0 first).
    void begin_row(int p_taken)
    {
        i_row = i_firstRow + p_taken * i_rowStep;
        if (p_taken > 0)
            i_previousHidden.swap(i_hidden);
        read_row(i_pass.i_source, i_row, i_colors);
        if (i_anyHidden) {
            for (int x = 0; x < i_width; ++x)
                i_hidden[static_cast<std::size_t>(x)] = i_pass.i_rules.transparent(i_row, x) ? 1 : 0;
        }
        if (p_taken == 0)
            i_previousHidden = i_hidden;
        i_out = i_pass.i_result.pixel_bytes() + static_cast<std::size_t>(i_row) * i_pass.i_result.stride();
        i_step = p_taken % 2 == 0 ? 1 : -1;
        gather_errors_from_above(p_taken);
        // Per pixel: its color as one number, with a copy of the first and the last pixel outside
        // the row (no difference across the row's ends).
        const color* const colors = i_colors.data();
        std::uint32_t* const keys = i_keys.data() + 1;
        for (int x = 0; x < i_width; ++x)
            keys[x] = key_of(colors[x]);
        keys[-1] = keys[0];
        keys[i_width] = keys[i_width - 1];
        if (p_taken == 0)
            i_aboveKeys = i_keys;
        const std::uint32_t* const above = i_aboveKeys.data() + 1;
        if (i_anyHidden)
            find_edges_around_hidden(keys, above);
        else
            find_edges(keys, above, i_width, i_edges.data());
        // Per pixel: the share it carries on (0 at an edge), or -1 when it keeps its entry (without
        // branches: which way each goes follows the picture, not a pattern).
        for (int x = 0; x < i_width; ++x) {
            const std::size_t at = static_cast<std::size_t>(x);
            const bool keeps = (i_entryKeys[i_out[x]] == keys[x]) | (i_hidden[at] != 0);
            i_carried[at] = keeps ? -1 : i_shareAt[static_cast<std::size_t>(i_edges[at])];
        }
        i_aboveKeys.swap(i_keys);
    }

    // find_edges where some pixels are transparent: a transparent neighbour has no color to make an
    // edge with.
    void find_edges_around_hidden(const std::uint32_t* p_keys, const std::uint32_t* p_above)
    {
        for (int x = 0; x < i_width; ++x) {
            const std::size_t at = static_cast<std::size_t>(x);
            int edge = i_previousHidden[at] != 0 ? 0 : key_difference(p_keys[x], p_above[x]);
            if (x > 0 && i_hidden[at - 1] == 0)
                edge = std::max(edge, key_difference(p_keys[x], p_keys[x - 1]));
            if (x + 1 < i_width && i_hidden[at + 1] == 0)
                edge = std::max(edge, key_difference(p_keys[x], p_keys[x + 1]));
            i_edges[at] = edge;
        }
    }

    // Into i_current: what reaches each pixel of row p_taken from the row before (none for the
    // first), whose pixels passed on their errors 3/16 behind, 5/16 below and 1/16 ahead of them
    // in its direction. Gathered here in one pass rather than spread by each pixel.
    void gather_errors_from_above(int p_taken)
    {
        // With the pixel's own color in whole levels and a half for rounding: the color with the
        // error, rounded, is then the sum shifted down (an arithmetic shift of a sum with whole
        // levels added is the shift of the rest plus those levels).
        // Colors are three bytes in arrays, red first.
        const std::uint8_t* __restrict const channels = reinterpret_cast<const std::uint8_t*>(i_colors.data());
        int* __restrict const current = i_current.data() + 3;
        const std::size_t count = 3 * static_cast<std::size_t>(i_width);
        if (p_taken == 0) {
            for (std::size_t k = 0; k < count; ++k)
                current[k] = (static_cast<int>(channels[k]) << 16) + (1 << 15);
            return;
        }
        // The row before ran the other way.
        const std::ptrdiff_t ahead = -3 * i_step;
        const int* __restrict const above = i_aboveErrors.data() + 3;
        for (std::size_t k = 0; k < count; ++k)
            current[k] = 3 * above[static_cast<std::ptrdiff_t>(k) + ahead] + 5 * above[k] +
                         above[static_cast<std::ptrdiff_t>(k) - ahead] + (static_cast<int>(channels[k]) << 16) +
                         (1 << 15);
    }

    // What the pass along the prepared row reads and writes, as plain pointers held by the caller,
    // so that the compiler keeps them in registers across the stores of the pass.
    struct rowcursor {
        const int* i_carried;
        // Per pixel: its color as a number (key_of).
        const std::uint32_t* i_keys;
        const int* i_current;
        int* i_errors;
        // Per pixel: the entry chosen, copied to the result's row by end_row().
        std::uint8_t* i_chosen;
        const std::uint8_t* i_undithered;
        const std::uint8_t* i_grid;
        const color* i_entries;
        int i_last;
        int i_step;
    };

    rowcursor cursor()
    {
        // begin_row() left the row's colors as numbers in i_aboveKeys, for the next row.
        return rowcursor{
            i_carried.data(), i_aboveKeys.data() + 1,    i_current.data(), i_errors.data(), i_chosen.data(), i_out,
            i_search.table(), i_pass.i_palette.i_colors, i_width - 1,      i_step};
    }

    // Dithers pixel p_k of the row in the row's direction, with the error p_carry that the pixel
    // before it passed on; leaves in p_carry what it passes on to the next.
    static void pixel(const rowcursor& p_row, int p_k, carry& p_carry)
    {
        const int x = p_row.i_step > 0 ? p_k : p_row.i_last - p_k;
        const std::size_t at = static_cast<std::size_t>(x);
        const int carried = p_row.i_carried[at];
        int* const passed = &p_row.i_errors[3 * (at + 1)];
        if (carried < 0) {
            p_row.i_chosen[at] = p_row.i_undithered[at];
            p_carry = carry{};
            passed[0] = passed[1] = passed[2] = 0;
            return;  // keeps its entry, passes on no error
        }
        const int* const here = &p_row.i_current[3 * (at + 1)];
        // The color with the error, kept inside the cube (clamped_channels), as a number and as
        // its cell of the grid.
        const std::uint64_t target = CLAMPED.i_red[((here[0] + p_carry.i_red) >> 16) + CLAMPED_OFFSET] |
                                     CLAMPED.i_green[((here[1] + p_carry.i_green) >> 16) + CLAMPED_OFFSET] |
                                     CLAMPED.i_blue[((here[2] + p_carry.i_blue) >> 16) + CLAMPED_OFFSET];
        const std::uint32_t targetKey = static_cast<std::uint32_t>(target);
        // A color the error leaves as it is keeps the reduction's entry.
        const std::uint8_t entry = targetKey == p_row.i_keys[at] ? p_row.i_undithered[at] : p_row.i_grid[target >> 32];
        p_row.i_chosen[at] = entry;
        const color& chosen = p_row.i_entries[entry];
        const int errors[3] = {
            (static_cast<int>(targetKey >> 16) - chosen.i_red) * carried,
            (static_cast<int>((targetKey >> 8) & 0xFF) - chosen.i_green) * carried,
            (static_cast<int>(targetKey & 0xFF) - chosen.i_blue) * carried,
        };
        p_carry = carry{errors[0] * 7, errors[1] * 7, errors[2] * 7};
        passed[0] = errors[0];
        passed[1] = errors[1];
        passed[2] = errors[2];
    }

    void end_row()
    {
        std::copy(i_chosen.begin(), i_chosen.end(), i_out);
        i_aboveErrors.swap(i_errors);
    }

private:
    const ditherpass& i_pass;
    const nearestongrid& i_search;
    int i_width;
    int i_firstRow;
    int i_count;
    int i_rowStep;
    // True when some pixels may be transparent.
    bool i_anyHidden;
    int i_row = 0;
    int i_step = 1;
    std::uint8_t* i_out = nullptr;
    // Per pixel and channel, with a spare pixel at each end: the error that reached the pixel
    // from the row before, with its own color (gather_errors_from_above).
    std::vector<int> i_current;
    // Per pixel and channel, with a spare pixel at each end: the error each pixel of the row and
    // of the row before passed on, in 1/4096 of a level (the weights, out of 16, apply where it lands).
    std::vector<int> i_errors;
    std::vector<int> i_aboveErrors;
    std::vector<color> i_colors;
    // The colors of the row and of the row before as numbers (key_of), from one pixel before the
    // row to one after it.
    std::vector<std::uint32_t> i_keys;
    std::vector<std::uint32_t> i_aboveKeys;
    // Per pixel of the row and of the row before: 1 when transparent.
    std::vector<std::uint8_t> i_hidden;
    std::vector<std::uint8_t> i_previousHidden;
    // Per pixel: its largest difference to a neighbour (key_difference).
    std::vector<int> i_edges;
    std::vector<int> i_carried;
    std::vector<std::uint8_t> i_chosen;
    // The share of the error carried on (in 1/4096) by a pixel whose largest difference to a
    // neighbour is the index.
    std::array<int, 3 * 255 + 1> i_shareAt{};
    // Per entry: its color as one number (key_of).
    std::array<std::uint32_t, palette::NUM_ENTRIES> i_entryKeys{};
};

// Diffuses the errors of four bands of the same width side by side, pixel by pixel, so that the
// processor works on their independent chains of errors at once; when some band has no more rows,
// the others go on one at a time. p_rowDone() is called after each row of the bands and stops the
// pass when it returns false.
template <typename RowDone>
bool diffuse_four_bands(const std::array<diffusionband*, 4>& p_bands, int p_width, RowDone&& p_rowDone)
{
    int rows = 0;
    for (const diffusionband* band : p_bands)
        rows = std::max(rows, band->rows());
    for (int taken = 0; taken < rows; ++taken) {
        std::array<diffusionband::rowcursor, 4> cursors{};
        bool all = true;
        for (std::size_t b = 0; b < 4; ++b) {
            if (taken < p_bands[b]->rows()) {
                p_bands[b]->begin_row(taken);
                cursors[b] = p_bands[b]->cursor();
            } else {
                all = false;
            }
        }
        if (all) {
            // Written out, so that the bands' errors stay in registers.
            const diffusionband::rowcursor first = cursors[0];
            const diffusionband::rowcursor second = cursors[1];
            const diffusionband::rowcursor third = cursors[2];
            const diffusionband::rowcursor fourth = cursors[3];
            diffusionband::carry firstCarry;
            diffusionband::carry secondCarry;
            diffusionband::carry thirdCarry;
            diffusionband::carry fourthCarry;
            for (int k = 0; k < p_width; ++k) {
                diffusionband::pixel(first, k, firstCarry);
                diffusionband::pixel(second, k, secondCarry);
                diffusionband::pixel(third, k, thirdCarry);
                diffusionband::pixel(fourth, k, fourthCarry);
            }
        } else {
            for (std::size_t b = 0; b < 4; ++b) {
                diffusionband::carry carry;
                if (taken < p_bands[b]->rows())
                    for (int k = 0; k < p_width; ++k)
                        diffusionband::pixel(cursors[b], k, carry);
            }
        }
        for (diffusionband* band : p_bands)
            if (taken < band->rows())
                band->end_row();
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
// channel (finer cells cost more plans than the pattern shows) and kept, each made once (a
// photograph needs tens of thousands of them; a table that forgot them remade many).
class plancache {
public:
    static constexpr int PLAN_CANDIDATES = 16;

    plancache(const palette& p_palette, const nearestongrid& p_search, int p_level)
        : i_palette(p_palette), i_search(p_search), i_level(p_level), i_slots(SLOTS)
    {
    }

    const std::uint8_t* plan(const color& p_color)
    {
        slot& kept = i_slots[nearestongrid::key(p_color.i_red, p_color.i_green, p_color.i_blue)];
        if (!kept.i_made) {
            constexpr int MIDDLE = (1 << CELL_SHIFT) >> 1;
            make(color(static_cast<std::uint8_t>((p_color.i_red >> CELL_SHIFT << CELL_SHIFT) | MIDDLE),
                       static_cast<std::uint8_t>((p_color.i_green >> CELL_SHIFT << CELL_SHIFT) | MIDDLE),
                       static_cast<std::uint8_t>((p_color.i_blue >> CELL_SHIFT << CELL_SHIFT) | MIDDLE)),
                 kept.i_plan);
            kept.i_made = true;
        }
        return kept.i_plan;
    }

private:
    // Plans are kept per cell of 4 levels per channel (the cells of nearestongrid), made for the
    // cell's middle when a pixel first needs it.
    static constexpr int CELL_SHIFT = 2;
    static constexpr std::size_t SLOTS = std::size_t(1) << (3 * (8 - CELL_SHIFT));
    struct slot {
        bool i_made = false;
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
    const nearestongrid& i_search;
    int i_level;
    std::vector<slot> i_slots;
};

// Ordered dithering of p_count memory rows from p_firstRow: each pixel takes the candidate of its
// color's plan that its threshold in the Bayer pattern points at, so that the pixels of an area
// of one color show the whole mix, on any palette. Level 0 leaves every pixel as it is.
template <typename RowDone>
bool order_pixels(const ditherpass& p_pass, const nearestongrid& p_search, int p_firstRow, int p_count,
                  RowDone&& p_rowDone)
{
    const int width = p_pass.i_source.width();
    const int size = p_pass.i_options.i_matrixSize;
    const std::vector<int> matrix = bayer_matrix(size);
    const int cells = size * size;
    plancache plans(p_pass.i_palette, p_search, p_pass.i_options.i_level);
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
    // its four bands per half.
    const int rowsPerCall = p_options.i_method == dither_method::floyd_steinberg ? 4 * halves : halves;
    const auto reporting = [&] {
        if (!progress || progress->pixels_done(std::min(rowsPerCall * width, width * height - progress->done())))
            return true;
        stop.store(true, std::memory_order_relaxed);
        return false;
    };
    const auto stopping = [&] { return !stop.load(std::memory_order_relaxed); };
    const int upper = height / halves;
    bool done;
    const nearestongrid search(usable, p_space);
    if (p_options.i_method == dither_method::floyd_steinberg) {
        // Eight bands, four on each thread, side by side: each half is cut in two parts, and in each
        // part one band runs down from its first row and one up from its last, so that no error
        // crosses between bands (four chains of errors at once keep the processor busy).
        const auto diffuse_half = [&](int p_first, int p_count, auto&& p_rowDone) {
            const int upperCount = p_count / 2;
            const int lowerCount = p_count - upperCount;
            diffusionband upperDown(pass, search, p_first, upperCount / 2, 1);
            diffusionband upperUp(pass, search, p_first + upperCount - 1, upperCount - upperCount / 2, -1);
            diffusionband lowerDown(pass, search, p_first + upperCount, lowerCount / 2, 1);
            diffusionband lowerUp(pass, search, p_first + p_count - 1, lowerCount - lowerCount / 2, -1);
            return diffuse_four_bands({&upperDown, &upperUp, &lowerDown, &lowerUp}, width, p_rowDone);
        };
        if (halves == 1) {
            done = diffuse_half(0, height, reporting);
        } else {
            sidethread second([&] { diffuse_half(upper, height - upper, stopping); });
            done = diffuse_half(0, upper, reporting);
            second.join();
        }
    } else if (halves == 1) {
        done = order_pixels(pass, search, 0, height, reporting);
    } else {
        sidethread second([&] { order_pixels(pass, search, upper, height - upper, stopping); });
        done = order_pixels(pass, search, 0, upper, reporting);
        second.join();
    }
    if (done && progress)
        done = progress->pixels_done(width * height - progress->done());
    if (done && p_monitor != nullptr)
        p_monitor->add_message("done.\n");
}

}  // namespace vendrix
