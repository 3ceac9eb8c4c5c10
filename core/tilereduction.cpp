// Reduction to tile sub-palettes: reading the tiles, packing or grouping them, filling the
// sub-palettes and indexing every pixel within its tile's sub-palette.
#include "tilereduction.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>

#include "colordepth.h"
#include "dithering.h"
#include "indexingdata.h"
#include "itos.h"
#include "sourcepixels.h"
#include "tilegrouping.h"
#include "tilepacking.h"

namespace vendrix {

namespace {

// A pixel's color key, with this bit set when it is transparent and keeps no color.
constexpr std::uint32_t TRANSPARENT_BIT = 1u << 24;
// Rounds of moving tiles between sub-palettes, without and with --refine.
constexpr int GROUPING_ROUNDS = 8;
constexpr int REFINED_GROUPING_ROUNDS = 24;
// Tiles a strict failure names at most.
constexpr std::size_t NAMED_TILES = 24;

// Red fills bits 0 to 7, green 8 to 15 and blue 16 to 23, so bit 24 is never set and no opaque key
// can equal TRANSPARENT_BIT; for example red 0x12, green 0x34 and blue 0x56 give 0x563412. Sorted
// keys are therefore ordered by blue, then green, then red.
std::uint32_t key_of(const color& p_color)
{
    return std::uint32_t(p_color.i_red) | (std::uint32_t(p_color.i_green) << 8) | (std::uint32_t(p_color.i_blue) << 16);
}

// Inverse of key_of. TRANSPARENT_BIT itself would come back as black, so transparent keys are
// filtered out before any call.
color color_of(std::uint32_t p_key)
{
    return color(static_cast<std::uint8_t>(p_key & 255), static_cast<std::uint8_t>((p_key >> 8) & 255),
                 static_cast<std::uint8_t>((p_key >> 16) & 255));
}

// Writes the high nibble, then the low nibble, of each channel in lowercase: red 255, green 8 and
// blue 0 give "#ff0800".
std::string hex_of(const color& p_color)
{
    static const char digits[] = "0123456789abcdef";
    std::string text = "#";
    for (const std::uint8_t channel : {p_color.i_red, p_color.i_green, p_color.i_blue}) {
        text += digits[channel >> 4];
        text += digits[channel & 15];
    }
    return text;
}

// A tile's source index, its top-left pixel with y counted from the top row (as in i_pixels), and
// its index into i_units and i_unitKeys. Tiles with the same opaque keys share one unit.
struct tile_place {
    int i_source;
    int i_x;
    int i_y;
    int i_unit;
};

// One sub-palette: its entries by role.
struct sub_palette {
    // i_base is the sub-palette's first palette entry. i_open lists the entries that take the
    // group's colors in order. i_fixed lists entries that keep their colors. The transparent local
    // entry and unusable entries are in neither.
    int i_base = 0;
    std::vector<int> i_open;
    std::vector<int> i_fixed;
};

// One reduction run. run() checks the input, then calls read_pixels, read_tiles and
// lay_out_sub_palettes, then pack or group, then index and dither. Each step fills the members the
// next one reads. The sources, palette and options are held by reference and must outlive the run;
// the palette is written in place.
class tile_run {
public:
    tile_run(const std::vector<const bitmap*>& p_sources, palette& p_palette, const reduction_options& p_options,
             progressmonitor* p_monitor)
        : i_sources(p_sources)
        , i_palette(p_palette)
        , i_options(p_options)
        , i_hw(p_options.i_hardware)
        , i_monitor(p_monitor)
        , i_local(p_options.i_transparentEntry)
    {
    }

    void run(const std::vector<bitmap*>& p_results);

private:
    // Checked between steps. A cancelled run returns early, so results may be unwritten or only
    // partly dithered.
    bool cancelled() const { return i_monitor != nullptr && i_monitor->cancel(); }
    void message(const std::string& p_text)
    {
        if (i_monitor != nullptr)
            i_monitor->add_message(p_text);
    }
    // Throws, so callers such as pack need no return after it. The error carries the short message
    // and a longer text naming reduce_tiles.
    [[noreturn]] void fail(tilesetbitmap::error::Code p_code, const std::string& p_message)
    {
        throw tilesetbitmap::error(p_code, p_message, "reduce_tiles\n\t" + p_message + "\n\tUnable to create.\n");
    }
    // Gives "16,8" for one source and "image 2 16,8" for several: sources are counted from 1, and
    // coordinates are the tile's top-left pixel.
    std::string tile_name(const tile_place& p_tile) const
    {
        return (i_sources.size() > 1 ? "image " + itos(p_tile.i_source + 1) + " " : std::string()) + itos(p_tile.i_x) +
               "," + itos(p_tile.i_y);
    }

    void read_pixels();
    void read_tiles();
    void lay_out_sub_palettes();
    bool pack();
    void group();
    void snap_to_depth();
    void index(const std::vector<bitmap*>& p_results);
    void dither(const std::vector<bitmap*>& p_results);

    const std::vector<const bitmap*>& i_sources;
    palette& i_palette;
    const reduction_options& i_options;
    const hardware_options& i_hw;
    progressmonitor* i_monitor;
    const int i_local;  // the transparent local entry, or -1

    // Per source, the key of every pixel, top row first.
    std::vector<std::vector<std::uint32_t>> i_pixels;
    // In reading order: by source, then tile rows top to bottom, each row left to right.
    std::vector<tile_place> i_tiles;
    // One unit per distinct set of opaque keys. Its counts are summed over every tile that shares
    // it, and a fully transparent tile gives a unit with no colors.
    std::vector<tile_unit> i_units;
    // i_unitKeys[u][c] is the key of i_units[u].i_colors[c]; the sort lets index() binary-search a
    // tile's lookup.
    std::vector<std::vector<std::uint32_t>> i_unitKeys;  // sorted
    // i_subPalettes and i_marks run in parallel, one element per sub-palette k, and the group
    // numbers in i_groupOf index both.
    std::vector<sub_palette> i_subPalettes;
    std::vector<tile_group_marks> i_marks;
    // The group of every unit and the open colors of every group.
    std::vector<int> i_groupOf;
    // i_groupColors[g][k] goes into entry i_subPalettes[g].i_open[k].
    std::vector<std::vector<color>> i_groupColors;
};

// The bitmap's row `row` is stored at key row height-1-row, so i_pixels is top row first.
void tile_run::read_pixels()
{
    // Collected only in strict mode, and only for the error text: at most 10 distinct colors off
    // the levels.
    std::vector<color> offLevels;
    for (const bitmap* source : i_sources) {
        const int width = source->width();
        const int height = source->height();
        // Alpha is read only from 32-bit sources that report alpha; other sources have no
        // transparent pixels.
        const bool alpha = source->bits_per_pixel() == 32 && source->has_alpha();
        std::vector<std::uint32_t> keys(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        for (int row = 0; row < height; ++row) {
            const std::uint8_t* raw = source->pixel_bytes() + static_cast<std::size_t>(row) * source->stride();
            std::uint32_t* out = keys.data() + static_cast<std::size_t>(height - 1 - row) * width;
            visit_source_row_part(*source, row, 0, width,
                                  [&](int, int p_x, std::uint8_t p_red, std::uint8_t p_green, std::uint8_t p_blue) {
                                      color value(p_red, p_green, p_blue);
                                      // Off-level colors are snapped in any mode. In strict mode
                                      // the snap is still made, but run fails after all sources
                                      // have been read.
                                      if (i_hw.i_bitsPerChannel > 0 && !color_on_levels(value, i_hw.i_bitsPerChannel)) {
                                          if (i_hw.i_strict && offLevels.size() < 10 &&
                                              std::find(offLevels.begin(), offLevels.end(), value) == offLevels.end())
                                              offLevels.push_back(value);
                                          value = snap_color(value, i_hw.i_bitsPerChannel);
                                      }
                                      // A pixel is transparent only when a transparent entry is
                                      // set and its alpha is below TRANSPARENT_BELOW.
                                      const bool clear =
                                          i_local >= 0 && alpha &&
                                          raw[4 * static_cast<std::size_t>(p_x) + 3] < tilesetbitmap::TRANSPARENT_BELOW;
                                      // Transparent pixels are exactly TRANSPARENT_BIT with no
                                      // color bits, so later steps test them by equality.
                                      out[p_x] = clear ? TRANSPARENT_BIT : key_of(value);
                                      return true;
                                  });
        }
        i_pixels.push_back(std::move(keys));
    }
    // For 5 bits per channel the message speaks of 15-bit color and lists up to 10 colors.
    if (!offLevels.empty()) {
        std::string list;
        for (const color& value : offLevels)
            list += (list.empty() ? "" : ", ") + hex_of(value);
        fail(tilesetbitmap::error::colors_would_change,
             "colors not on the levels of " + itos(3 * i_hw.i_bitsPerChannel) + "-bit color: " + list);
    }
}

// run() has already checked that every source is a whole number of tiles, so these loops stay
// inside the image.
void tile_run::read_tiles()
{
    // Maps a tile's sorted distinct keys to its unit, so equal tiles anywhere in any source are
    // packed once.
    std::map<std::vector<std::uint32_t>, int> unitOf;
    std::vector<std::uint32_t> keys;
    for (std::size_t s = 0; s < i_sources.size(); ++s) {
        const int width = i_sources[s]->width();
        const int height = i_sources[s]->height();
        for (int ty = 0; ty < height; ty += i_hw.i_tileHeight) {
            for (int tx = 0; tx < width; tx += i_hw.i_tileWidth) {
                keys.clear();
                for (int y = ty; y < ty + i_hw.i_tileHeight; ++y)
                    for (int x = tx; x < tx + i_hw.i_tileWidth; ++x) {
                        const std::uint32_t key = i_pixels[s][static_cast<std::size_t>(y) * width + x];
                        if (key != TRANSPARENT_BIT)
                            keys.push_back(key);
                    }
                // Sort, then count runs: keys {5,3,5,5} become distinct {3,5} with counts {1,3}.
                std::sort(keys.begin(), keys.end());
                std::vector<std::uint32_t> distinct;
                std::vector<std::int64_t> counts;
                for (const std::uint32_t key : keys) {
                    if (!distinct.empty() && distinct.back() == key) {
                        ++counts.back();
                        continue;
                    }
                    distinct.push_back(key);
                    counts.push_back(1);
                }
                // An existing unit has the same distinct list in the same order, so its counts are
                // added index by index.
                const auto [found, added] = unitOf.emplace(distinct, static_cast<int>(i_units.size()));
                if (added) {
                    tile_unit unit;
                    for (const std::uint32_t key : distinct)
                        unit.i_colors.push_back(color_of(key));
                    unit.i_counts = counts;
                    i_units.push_back(std::move(unit));
                    i_unitKeys.push_back(distinct);
                } else {
                    for (std::size_t c = 0; c < counts.size(); ++c)
                        i_units[static_cast<std::size_t>(found->second)].i_counts[c] += counts[c];
                }
                i_tiles.push_back({static_cast<int>(s), tx, ty, found->second});
            }
        }
    }
}

// Example with paletteSize 16 and transparent entry 0: sub-palette 2 has base 32, skips entry 32,
// and sorts entries 33 to 47 into fixed or open. Its capacity is the number of open entries.
void tile_run::lay_out_sub_palettes()
{
    for (int k = 0; k < i_hw.i_tilePalettes; ++k) {
        sub_palette sub;
        sub.i_base = k * i_hw.i_paletteSize;
        tile_group_marks marks;
        for (int local = 0; local < i_hw.i_paletteSize; ++local) {
            const int entry = sub.i_base + local;
            if (local == i_local || i_palette.is_unusable(entry))
                continue;
            if (i_palette.is_fixed(entry)) {
                sub.i_fixed.push_back(entry);
                marks.i_fixed.push_back(i_palette.i_colors[entry]);
            } else {
                sub.i_open.push_back(entry);
            }
        }
        marks.i_capacity = static_cast<int>(sub.i_open.size());
        i_subPalettes.push_back(sub);
        i_marks.push_back(marks);
    }
}

// Returns true with i_groupOf and i_groupColors filled when an exact packing is found. Otherwise
// it returns false when not strict and throws when strict.
bool tile_run::pack()
{
    // Dense numbers for the colors, in the order the tiles first show them.
    std::unordered_map<std::uint32_t, int> numberOf;
    std::vector<std::uint32_t> keyOf;
    // keyOf[n] is the key of color number n. Bin colors come back in this numbering, so a group's
    // colors follow first appearance.
    for (const tile_place& tile : i_tiles)
        for (const std::uint32_t key : i_unitKeys[static_cast<std::size_t>(tile.i_unit)])
            if (numberOf.emplace(key, static_cast<int>(keyOf.size())).second)
                keyOf.push_back(key);
    // A colorset has 256 bits, so beyond that no bit sets are built and no packing is tried.
    const bool countable = keyOf.size() <= static_cast<std::size_t>(PACKING_MAX_COLORS);
    std::vector<packing_bin> bins;
    std::vector<colorset> sets(i_units.size());
    if (countable) {
        for (const tile_group_marks& marks : i_marks) {
            packing_bin bin;
            for (const color& fixed : marks.i_fixed) {
                // A fixed color that no tile shows matters to no set and is left out of the bin.
                const auto found = numberOf.find(key_of(fixed));
                if (found != numberOf.end())
                    bin.i_fixed.set(static_cast<std::size_t>(found->second));
            }
            bin.i_capacity = marks.i_capacity;
            bins.push_back(bin);
        }
        for (std::size_t u = 0; u < i_units.size(); ++u)
            for (const std::uint32_t key : i_unitKeys[u])
                sets[u].set(static_cast<std::size_t>(numberOf[key]));
    }
    // Tiles that fit no sub-palette even alone.
    std::vector<bool> alone(i_units.size(), false);
    bool anyAlone = false;
    // The same test as fits_alone, done on colors so that it also works when the colors are too
    // many to number.
    for (std::size_t u = 0; u < i_units.size(); ++u) {
        bool fits = false;
        for (std::size_t b = 0; b < i_marks.size() && !fits; ++b) {
            int missing = 0;
            for (const color& value : i_units[u].i_colors)
                missing +=
                    std::find(i_marks[b].i_fixed.begin(), i_marks[b].i_fixed.end(), value) == i_marks[b].i_fixed.end()
                        ? 1
                        : 0;
            fits = missing <= i_marks[b].i_capacity;
        }
        alone[u] = !fits;
        anyAlone = anyAlone || !fits;
    }
    packing_result packing;
    // Packing is tried only when every unit fits some sub-palette alone; otherwise it cannot
    // succeed.
    if (countable && !anyAlone) {
        packing = pack_color_sets(sets, bins);
        if (packing.i_packed) {
            i_groupOf = packing.i_binOf;
            i_groupColors.assign(bins.size(), {});
            // Turns each bin's bits back into colors in number order.
            for (std::size_t b = 0; b < bins.size(); ++b)
                for (std::size_t n = 0; n < keyOf.size(); ++n)
                    if (packing.i_binColors[b][n])
                        i_groupColors[b].push_back(color_of(keyOf[n]));
            return true;
        }
    }
    // Not strict: run falls back to approximate grouping.
    if (!i_hw.i_strict)
        return false;
    // Strict: name the tiles at fault. A tile that fits no sub-palette alone is named alone;
    // otherwise the tiles that the first, greedy packing could not place.
    std::vector<const tile_place*> named;
    std::size_t count = 0;
    for (const tile_place& tile : i_tiles) {
        const std::size_t unit = static_cast<std::size_t>(tile.i_unit);
        // When a unit fits nowhere or the colors are too many, only the units that fit nowhere are
        // at fault. Otherwise the greedy result in packing.i_binOf marks the unplaced units with
        // -1; packing ran in that case.
        const bool atFault = anyAlone || !countable ? alone[unit] : packing.i_binOf[unit] == -1;
        if (!atFault)
            continue;
        ++count;
        if (named.size() < NAMED_TILES)
            named.push_back(&tile);
    }
    std::string text;
    // With too many colors but every unit fitting alone, no tile is at fault, so the text gives
    // only the color count.
    if (!countable && !anyAlone)
        text = "the images have " + itos(static_cast<int>(keyOf.size())) +
               " colors, more than a palette of 256 entries holds";
    else
        text = itos(static_cast<int>(count)) + (count == 1 ? " tile does" : " tiles do") + " not fit into " +
               itos(i_hw.i_tilePalettes) + " sub-palettes of " + itos(i_hw.i_paletteSize) + " colors" +
               (anyAlone ? " even alone" : "") + ":";
    // Appended piece by piece: GCC 12 at -O3 takes "literal" + std::string for an overlapping copy.
    for (const tile_place* tile : named) {
        text.append(" ").append(tile_name(*tile)).append(" (");
        text.append(itos(static_cast<int>(i_units[static_cast<std::size_t>(tile->i_unit)].i_colors.size())));
        text.append(" colors)");
    }
    // With 30 tiles at fault, 24 are named and " and 6 more" is added.
    if (count > named.size())
        text += " and " + itos(static_cast<int>(count - named.size())) + " more";
    fail(tilesetbitmap::error::colors_would_change, text);
}

// Approximate grouping when no exact packing exists. It fails early when no sub-palette offers a
// single open or fixed entry, and uses more rounds with --refine.
void tile_run::group()
{
    bool offered = false;
    for (const tile_group_marks& marks : i_marks)
        offered = offered || marks.i_capacity > 0 || !marks.i_fixed.empty();
    if (!offered)
        fail(tilesetbitmap::error::indexing_failed, "no sub-palette has an entry left for the opaque pixels");
    const tile_grouping grouping =
        group_tiles(i_units, i_marks, i_options.i_refine ? REFINED_GROUPING_ROUNDS : GROUPING_ROUNDS, i_monitor);
    i_groupOf = grouping.i_groupOf;
    i_groupColors = grouping.i_colors;
}

// Run only after grouping at a reduced depth, once the group colors are in the palette. For each
// group it sums the pixel counts per key over all its units, then lets snap_entries rewrite the
// group's first open entries. The result is copied back into i_groupColors.
void tile_run::snap_to_depth()
{
    std::vector<std::vector<color>> colors(i_subPalettes.size());
    std::vector<std::vector<std::int64_t>> counts(i_subPalettes.size());
    std::vector<std::map<std::uint32_t, std::int64_t>> seen(i_subPalettes.size());
    for (std::size_t u = 0; u < i_units.size(); ++u)
        for (std::size_t c = 0; c < i_units[u].i_colors.size(); ++c)
            seen[static_cast<std::size_t>(i_groupOf[u])][key_of(i_units[u].i_colors[c])] += i_units[u].i_counts[c];
    for (std::size_t g = 0; g < i_subPalettes.size(); ++g) {
        for (const auto& [key, count] : seen[g]) {
            colors[g].push_back(color_of(key));
            counts[g].push_back(count);
        }
        const std::vector<int> entries(
            i_subPalettes[g].i_open.begin(),
            i_subPalettes[g].i_open.begin() + static_cast<std::ptrdiff_t>(i_groupColors[g].size()));
        snap_entries(i_palette, entries, colors[g], counts[g], i_hw.i_bitsPerChannel);
        for (std::size_t k = 0; k < entries.size(); ++k)
            i_groupColors[g][k] = i_palette.i_colors[entries[k]];
    }
}

// Each result is recreated as an 8-bit image of its source's size and gets the whole 256-entry
// palette.
void tile_run::index(const std::vector<bitmap*>& p_results)
{
    for (std::size_t s = 0; s < i_sources.size(); ++s) {
        bitmap& result = *p_results[s];
        if (result.is_created())
            result.destroy();
        result.create(i_sources[s]->width(), i_sources[s]->height(), 8);
        RGBQUAD* const table = result.rgbquad_palette();
        for (int i = 0; i < palette::NUM_ENTRIES; ++i)
            table[i] = i_palette.i_colors[i].to_rgbquad();
        if (i_local >= 0) {
            // Example with transparent entry 0, paletteSize 16 and 3 sub-palettes: entries 0, 16
            // and 32 are marked transparent.
            std::bitset<256> more;
            for (const sub_palette& sub : i_subPalettes)
                more.set(static_cast<std::size_t>(sub.i_base + i_local));
            result.set_transparent_index(i_local);
            result.set_more_transparent_entries(more);
        }
    }
    const bool verbose = i_monitor != nullptr && i_hw.i_listTiles;
    std::string log;
    std::vector<std::pair<std::uint32_t, int>> lookup;
    for (const tile_place& tile : i_tiles) {
        const std::size_t unit = static_cast<std::size_t>(tile.i_unit);
        const int group = i_groupOf[unit];
        const sub_palette& sub = i_subPalettes[static_cast<std::size_t>(group)];
        // The entry of each of the tile's colors: the nearest usable one, lowest on ties.
        lookup.clear();
        // For each key of the unit, the nearest usable entry of its sub-palette, fixed or open, by
        // squared distance. The strict "<" keeps the lowest entry on ties, and the base entry is
        // used when none is usable.
        for (const std::uint32_t key : i_unitKeys[unit]) {
            const color value = color_of(key);
            int best = -1;
            int bestDistance = 0;
            for (int local = 0; local < i_hw.i_paletteSize; ++local) {
                const int entry = sub.i_base + local;
                if (local == i_local || i_palette.is_unusable(entry))
                    continue;
                const int distance = value.dist_sq(i_palette.i_colors[entry]);
                if (best == -1 || distance < bestDistance) {
                    best = entry;
                    bestDistance = distance;
                }
            }
            // The pairs are pushed in i_unitKeys order, which is sorted, so lower_bound below
            // works. Every opaque pixel's key is in its unit's list, so it is always found.
            lookup.emplace_back(key, best < 0 ? sub.i_base : best);
        }
        bitmap& result = *p_results[static_cast<std::size_t>(tile.i_source)];
        const int width = result.width();
        const int height = result.height();
        const std::vector<std::uint32_t>& pixels = i_pixels[static_cast<std::size_t>(tile.i_source)];
        for (int y = tile.i_y; y < tile.i_y + i_hw.i_tileHeight; ++y) {
            // Rows are flipped back exactly as in read_pixels.
            std::uint8_t* out = result.pixel_bytes() + static_cast<std::size_t>(height - 1 - y) * result.stride();
            for (int x = tile.i_x; x < tile.i_x + i_hw.i_tileWidth; ++x) {
                const std::uint32_t key = pixels[static_cast<std::size_t>(y) * width + x];
                if (key == TRANSPARENT_BIT) {
                    // A transparent pixel takes its own sub-palette's transparent entry.
                    // TRANSPARENT_BIT is only set when i_local >= 0.
                    out[x] = static_cast<std::uint8_t>(sub.i_base + i_local);
                    continue;
                }
                const auto found = std::lower_bound(lookup.begin(), lookup.end(), key,
                                                    [](const std::pair<std::uint32_t, int>& p_item,
                                                       std::uint32_t p_key) { return p_item.first < p_key; });
                out[x] = static_cast<std::uint8_t>(found->second);
            }
        }
        // A tile is listed only with a monitor and i_listTiles.
        if (verbose)
            log += std::string(messageIndent) + "tile " + tile_name(tile) + ": sub-palette " + itos(group) + "\n";
    }
    message(log);
}

// One full dither of every source per used sub-palette. Each pass copies back only the rows of
// that sub-palette's tiles.
void tile_run::dither(const std::vector<bitmap*>& p_results)
{
    // Each sub-palette dithers the whole image on its own entries; its tiles keep what it gave.
    std::vector<bool> used(i_subPalettes.size(), false);
    for (const int group : i_groupOf)
        used[static_cast<std::size_t>(group)] = true;
    for (std::size_t g = 0; g < i_subPalettes.size(); ++g) {
        if (!used[g])
            continue;
        palette only = i_palette;
        copy_marks(i_palette, only);
        const int base = i_subPalettes[g].i_base;
        for (int entry = 0; entry < palette::NUM_ENTRIES; ++entry)
            if (entry < base || entry >= base + i_hw.i_paletteSize || entry == base + i_local)
                only.set_unusable(entry);
        for (std::size_t s = 0; s < i_sources.size(); ++s) {
            // Dithering a copy keeps the other groups' tiles in p_results as index() wrote them.
            bitmap dithered(*p_results[s]);
            dither_pixels(*i_sources[s], only, i_local >= 0 ? base + i_local : -1, i_options.i_dither, dithered,
                          i_monitor);
            // On cancel, tiles of earlier groups stay dithered and the rest stay as indexed.
            if (cancelled())
                return;
            for (const tile_place& tile : i_tiles) {
                if (static_cast<std::size_t>(tile.i_source) != s ||
                    i_groupOf[static_cast<std::size_t>(tile.i_unit)] != static_cast<int>(g))
                    continue;
                const int height = dithered.height();
                for (int y = tile.i_y; y < tile.i_y + i_hw.i_tileHeight; ++y) {
                    // One byte per pixel, so a tile row is tileWidth bytes from the row start plus
                    // i_x.
                    const std::size_t offset = static_cast<std::size_t>(height - 1 - y) * dithered.stride() +
                                               static_cast<std::size_t>(tile.i_x);
                    std::memcpy(p_results[s]->pixel_bytes() + offset, dithered.pixel_bytes() + offset,
                                static_cast<std::size_t>(i_hw.i_tileWidth));
                }
            }
        }
    }
}

void tile_run::run(const std::vector<bitmap*>& p_results)
{
    // Options and tile sizes are checked before any reading, since read_tiles indexes whole tiles.
    const std::string mistake = tile_options_mistake(i_hw, i_local);
    if (!mistake.empty())
        fail(tilesetbitmap::error::indexing_failed, mistake);
    for (const bitmap* source : i_sources) {
        const int depth = source->bits_per_pixel();
        if (depth != 32 && depth != 24 && depth != 16 && depth != 8)
            fail(tilesetbitmap::error::indexing_failed,
                 "Source bitmap to index must be either 32, 24, 16, or 8 bits per pixel.");
        const std::string sizeMistake = tile_size_mistake(source->width(), source->height(), i_hw);
        if (!sizeMistake.empty())
            fail(tilesetbitmap::error::indexing_failed, sizeMistake);
    }
    read_pixels();
    read_tiles();
    lay_out_sub_palettes();
    if (cancelled())
        return;
    // Exact packing first; grouping only when it returns false (strict mode throws instead).
    const bool exact = pack();
    if (!exact) {
        group();
        if (cancelled())
            return;
    }
    // The open entries of each sub-palette take its colors in order.
    for (std::size_t g = 0; g < i_subPalettes.size(); ++g)
        for (std::size_t k = 0; k < i_groupColors[g].size(); ++k)
            i_palette.i_colors[i_subPalettes[g].i_open[k]] = i_groupColors[g][k];
    // Exact packing keeps the colors as read, which read_pixels already put on the levels. Grouped
    // colors may lie off them, so they are snapped, and the units' groups are recomputed by
    // best_groups from the snapped colors, starting from the current groups.
    if (!exact && i_hw.i_bitsPerChannel > 0) {
        snap_to_depth();
        i_groupOf = best_groups(i_units, i_marks, i_groupColors, &i_groupOf);
    }
    // Distinct groups in use: 40 tiles all in groups 0 and 2 give 2.
    int groupsUsed = 0;
    {
        std::vector<bool> used(i_subPalettes.size(), false);
        for (const int group : i_groupOf)
            used[static_cast<std::size_t>(group)] = true;
        groupsUsed = static_cast<int>(std::count(used.begin(), used.end(), true));
    }
    message(std::string(messageIndent) + itos(static_cast<int>(i_tiles.size())) + " tiles " +
            (exact ? "packed exactly into " : "reduced into ") + itos(groupsUsed) + " of " + itos(i_hw.i_tilePalettes) +
            " sub-palettes.\n");
    index(p_results);
    // Dithering redoes the tiles index() wrote, one sub-palette at a time.
    if (i_options.i_dither.i_method != dither_method::none && !cancelled())
        dither(p_results);
}

}  // namespace

// Returns the first problem found, or an empty string. A negative transparent entry means none and
// passes; 16 sub-palettes of 16 colors reach exactly 256.
std::string tile_options_mistake(const hardware_options& p_options, int p_transparentEntry)
{
    if (p_options.i_tilePalettes < 1 || p_options.i_tilePalettes > hardware_options::MAX_TILE_PALETTES)
        return "the number of tile sub-palettes must be 1 to 16";
    if (p_options.i_paletteSize < 1 || p_options.i_tilePalettes * p_options.i_paletteSize > palette::NUM_ENTRIES)
        return "the sub-palettes must hold 1 or more colors each and at most 256 together";
    if (p_options.i_tileWidth < 1 || p_options.i_tileHeight < 1 || p_options.i_tileWidth > 1024 ||
        p_options.i_tileHeight > 1024)
        return "the tile size must be 1 to 1024 pixels each way";
    if (p_transparentEntry >= p_options.i_paletteSize)
        return "the transparent entry must be a local entry of the sub-palettes, 0 to " +
               itos(p_options.i_paletteSize - 1);
    if (!color_depth_valid(p_options.i_bitsPerChannel))
        return "the color depth must be 15, 12, 9 or 6 bits";
    return std::string();
}

// A 100 x 64 image with 8 x 8 tiles gives "the image is 100 x 64 pixels, not a whole number of 8 x
// 8 tiles".
std::string tile_size_mistake(int p_width, int p_height, const hardware_options& p_options)
{
    if (p_options.i_tileWidth < 1 || p_options.i_tileHeight < 1)
        return "the tile size must be 1 or more pixels each way";
    if (p_width % p_options.i_tileWidth != 0 || p_height % p_options.i_tileHeight != 0)
        return "the image is " + itos(p_width) + " x " + itos(p_height) + " pixels, not a whole number of " +
               itos(p_options.i_tileWidth) + " x " + itos(p_options.i_tileHeight) + " tiles";
    return std::string();
}

// p_results[s] receives the indexed image of p_sources[s] and is recreated. p_palette takes the
// sub-palette colors, and failures are thrown as tilesetbitmap::error.
void reduce_tiles(const std::vector<const bitmap*>& p_sources, palette& p_palette, const reduction_options& p_options,
                  const std::vector<bitmap*>& p_results, progressmonitor* p_monitor)
{
    tile_run run(p_sources, p_palette, p_options, p_monitor);
    run.run(p_results);
}

}  // namespace vendrix
