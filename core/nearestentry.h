#pragma once
// Finds the same entry as palette::nearest_color, faster: the color cube is cut into cells and
// each cell remembers the few usable entries that can be nearest to any color inside it. Among
// those the lowest squared distance wins, then the lowest index, exactly as the full scan decides.
#include <cstdint>
#include <vector>

#include "color.h"
#include "palette.h"
#include "processorfeatures.h"

namespace vendrix {

class nearestentry {
public:
    // Takes the usable entries of p_palette as they are now; later changes are not seen.
    explicit nearestentry(const palette& p_palette);

    int find(const color& p_color);
    // Writes find(p_colors[k]) to p_entries[k] for p_count colors that all lie in one cell
    // (the same value >> CELL_BITS in each channel), many colors at a time with AVX2 or AVX-512
    // (p_kernel), one at a time otherwise.
    void find_in_cell(const color* p_colors, int p_count, std::uint8_t* p_entries,
                      vector_kernel p_kernel = fastest_vector_kernel());

    // Colors in one cell differ only in their low CELL_BITS bits of each channel.
    static constexpr int CELL_BITS = 4;  // 16 values per channel and cell

private:
    static constexpr int CELLS_PER_CHANNEL = 256 >> CELL_BITS;
    static constexpr int NUM_CELLS = CELLS_PER_CHANNEL * CELLS_PER_CHANNEL * CELLS_PER_CHANNEL;

    struct entry {
        int i_red;
        int i_green;
        int i_blue;
        int i_index;
    };

    void build_cell(int p_cell);
    static int cell_of(const color& p_color)
    {
        return (p_color.i_red >> CELL_BITS) + ((p_color.i_green >> CELL_BITS) * CELLS_PER_CHANNEL) +
               ((p_color.i_blue >> CELL_BITS) * CELLS_PER_CHANNEL * CELLS_PER_CHANNEL);
    }

    // A cell's candidates are stored in groups of CANDIDATE_GROUP, the last group filled up with
    // copies of a far-away color that never wins, so that a group is compared at once.
    static constexpr int CANDIDATE_GROUP = 4;
    static constexpr int FAR_AWAY = 1000;

    std::vector<entry> i_usable;  // usable entries in ascending index order
    // The candidate lists of the cells built so far, one value per candidate in each: red and
    // green as two 16-bit halves (red low), blue alone, and the entry index.
    std::vector<std::uint32_t> i_candidateRedGreen;
    std::vector<std::uint32_t> i_candidateBlue;
    std::vector<std::uint32_t> i_candidateIndex;
    // Per cell: offset of its list in the candidate vectors and its length in groups; -1 until
    // built.
    std::vector<std::int32_t> i_cellStart;
    std::vector<std::int32_t> i_cellLength;
};

}  // namespace vendrix
