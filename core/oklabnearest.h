#pragma once
// Finds the usable palette entry nearest to a color in Oklab (oklab.h): the lowest squared Oklab
// distance wins, then the lowest index, exactly as a scan of every usable entry decides. Oklab is
// cut into cubic cells, and each cell remembers the few entries that can be nearest to any value
// inside it.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "color.h"
#include "oklab.h"
#include "palette.h"

namespace vendrix {

class oklabnearest {
public:
    // Takes the usable entries of p_palette as they are now; later changes are not seen.
    explicit oklabnearest(const palette& p_palette);
    // Takes the usable entries of p_palette in place of the earlier ones. The grid's memory is
    // kept and only the cells built so far are cleared: a thread that searches one palette after
    // another does not pay for a new grid each time.
    void reset(const palette& p_palette);

    int find(const color& p_color) { return find(to_oklab(p_color)); }
    // The usable entry nearest to the Oklab value p_lab (of a color, to_oklab(color)).
    int find(const oklab& p_lab);
    // Writes find(p_colors[k]) to p_entries[k] for p_count colors.
    void find_many(const color* p_colors, int p_count, std::uint8_t* p_entries);
    // The Oklab value of entry p_entry's color.
    const oklab& entry_lab(int p_entry) const { return i_entryLab[p_entry]; }

    // The full scan: the nearest usable entry of p_palette in Oklab, the lowest index among
    // equals; 0 when no entry is usable.
    static int scan(const palette& p_palette, const color& p_color);

private:
    // A cell is 2^CELL_BITS units of oklab along each axis. The grid spans L from 0 and a and b
    // from -AB_OFFSET, with NUM_L and NUM_AB cells; a cell at the grid's edge holds every value
    // beyond it as well. Cells of 128 units hold a few more candidates than cells of 64 but are
    // built an eighth as often: on 4096 x 4096 photographs the refinement is faster so.
    static constexpr int CELL_BITS = 7;
    static constexpr int NUM_L = (oklab_units::SCALE >> CELL_BITS) + 1;
    static constexpr int AB_OFFSET = oklab_units::SCALE / 2;
    static constexpr int NUM_AB = (2 * AB_OFFSET) >> CELL_BITS;
    static constexpr int NUM_CELLS = NUM_L * NUM_AB * NUM_AB;

    // Entries as separate arrays of L, a, b and index, so that loops over them run in vectors.
    // Distances fit in 32 bits: every value lies within +-2 * SCALE, and a cell's box as well.
    struct entries {
        std::vector<std::int32_t> i_l;
        std::vector<std::int32_t> i_a;
        std::vector<std::int32_t> i_b;
        std::vector<std::int32_t> i_index;

        void push_back(const oklab& p_lab, int p_index)
        {
            i_l.push_back(p_lab.i_l);
            i_a.push_back(p_lab.i_a);
            i_b.push_back(p_lab.i_b);
            i_index.push_back(p_index);
        }
        std::size_t size() const { return i_index.size(); }
        void clear()
        {
            i_l.clear();
            i_a.clear();
            i_b.clear();
            i_index.clear();
        }
    };

    void build_cell(int p_cell);
    static int cell_of(const oklab& p_lab)
    {
        const auto along = [](int p_value, int p_offset, int p_cells) {
            return std::clamp((p_value + p_offset) >> CELL_BITS, 0, p_cells - 1);
        };
        return along(p_lab.i_l, 0, NUM_L) +
               NUM_L * (along(p_lab.i_a, AB_OFFSET, NUM_AB) + NUM_AB * along(p_lab.i_b, AB_OFFSET, NUM_AB));
    }

    oklab i_entryLab[palette::NUM_ENTRIES];
    entries i_usable;  // usable entries in ascending index order
    // The candidate lists of the cells built so far, each in ascending index order and filled up
    // to a multiple of CANDIDATE_GROUP with a value farther from every color than any entry.
    entries i_candidates;
    // The same lists packed for 16-bit arithmetic: L and a as the two halves of one value (L
    // low), b alone.
    std::vector<std::uint32_t> i_packedLA;
    std::vector<std::uint32_t> i_packedB;
    static constexpr int CANDIDATE_GROUP = 4;
    static constexpr int FILLER = -4 * oklab_units::SCALE;
    // Room for the distances of one cell's candidates.
    std::vector<std::int32_t> i_distances;
    // Per cell: offset of its list in i_candidates and its length, side by side so that a find
    // reads one place; the length is -1 until the cell is built.
    struct cellspan {
        std::int32_t i_start = 0;
        std::int32_t i_length = -1;
    };
    std::vector<cellspan> i_cells;
    std::vector<std::int32_t> i_builtCells;  // the cells whose length is not -1
};

}  // namespace vendrix
