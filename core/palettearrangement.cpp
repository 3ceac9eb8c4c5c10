// Places a reduction's new colors into the palette's open entries.
#include "palettearrangement.h"

#include <algorithm>
#include <queue>
#include <vector>

#include "itos.h"

namespace vendrix {

// Example: (255, 128, 0) has mx 255, mn 0 and d 255, so value 255, saturation 255 and, red being
// largest, hue 128 * 60 / 255 = 30.
hsvi::hsvi(const color& p_rgb, int p_index) : i_index(p_index)
{
    // Integer arithmetic throughout; C++ division truncates toward zero.
    const int r = p_rgb.i_red;
    const int g = p_rgb.i_green;
    const int b = p_rgb.i_blue;
    const int mx = std::max(r, std::max(g, b));
    const int mn = std::min(r, std::min(g, b));
    const int d = mx - mn;
    i_value = mx;
    i_saturation = mx == 0 ? 0 : d * 255 / mx;
    // A gray has d == 0 and so saturation 0; handling it here keeps the divisions by d below from
    // dividing by zero.
    if (i_saturation == 0)
        i_hue = 0;
    else if (r == mx)
        i_hue = (g - b) * 60 / d;
    else if (g == mx)
        i_hue = (b - r) * 60 / d + 120;
    else
        i_hue = (r - g) * 60 / d + 240;
    // Only the red branch goes below zero, down to -60. For example, (255, 0, 128) gives -7680 /
    // 255 = -30, stored as 330, so hues end in 0..359 and hue_bucket stays in 0..31.
    if (i_hue < 0)
        i_hue += 360;
}

void index_count_unused_colors(indexingdata& p_indexingData)
{
    indexingdata& data = p_indexingData;
    data.i_numUnusedColors = 0;
    const int numOpen = data.i_numOpenColors;
    if (numOpen >= 2) {
        const color* newColors = data.i_colors + data.i_numFixedColors;
        const color& last = newColors[numOpen - 1];
        int count = 0;
        // Counts every position from 1 on that equals the last color, the last one itself
        // included, wherever it stands; position 0 is never counted. With A, B, C, C, C the count
        // is 3; a last color seen only once counts 1, which becomes 0.
        for (int position = numOpen - 1; position >= 1; --position) {
            if (newColors[position] == last)
                ++count;
        }
        data.i_numUnusedColors = count == 1 ? 0 : count;
    }
    if (data.i_progressMonitor != nullptr)
        data.i_progressMonitor->add_message(messageIndent + itos(data.i_numUnusedColors) + " colors unused.\n");
}

void index_arrange_colors(indexingdata& p_indexingData)
{
    indexingdata& data = p_indexingData;
    if (data.i_progressMonitor != nullptr)
        data.i_progressMonitor->add_message("Arranging the final palette colors...");

    const int numArranged = data.i_numOpenColors - data.i_numUnusedColors;
    color* newColors = data.i_colors + data.i_numFixedColors;
    // A copy is needed because the loop below overwrites newColors while it reads colors by their
    // original position.
    const std::vector<color> original(newColors, newColors + numArranged);

    std::priority_queue<hsvi> buckets[32];
    for (int i = 0; i < numArranged; ++i) {
        const hsvi record(original[i], i);
        buckets[hue_bucket(record.i_hue)].push(record);
    }
    int k = 0;
    // Bands come in ascending hue; within a band, std::priority_queue pops the largest i_value
    // first. The unused colors after numArranged are left where they are.
    for (std::priority_queue<hsvi>& bucket : buckets) {
        while (!bucket.empty()) {
            newColors[k] = original[bucket.top().i_index];
            ++k;
            bucket.pop();
        }
    }

    if (data.i_progressMonitor != nullptr)
        data.i_progressMonitor->add_message("done.\n");
}

void index_fill_palette(indexingdata& p_indexingData)
{
    indexingdata& data = p_indexingData;
    if (data.i_progressMonitor != nullptr)
        data.i_progressMonitor->add_message("Filling in the palette...");

    const int numArranged = data.i_numOpenColors - data.i_numUnusedColors;
    const color* newColors = data.i_colors + data.i_numFixedColors;
    int arrangedLeft = numArranged;
    int unusedLeft = data.i_numUnusedColors;
    palette& target = *data.i_specialPalette;
    // Open entries in ascending index take the colors in reverse: with arranged X, Y, Z and unused
    // U1, U2 they get Z, Y, X, U2, U1, so each band appears dark to bright, the highest band
    // first. With fewer open entries, the first colors of each list are not placed.
    for (int i = 0; i < palette::NUM_ENTRIES; ++i) {
        if (!target.is_open(i))
            continue;
        // The arranged colors last to first, then the unused ones last to first.
        if (arrangedLeft > 0) {
            --arrangedLeft;
            target.i_colors[i] = newColors[arrangedLeft];
        } else {
            if (unusedLeft == 0)
                break;  // more open entries than counted: leave the rest as they are
            --unusedLeft;
            target.i_colors[i] = newColors[numArranged + unusedLeft];
        }
    }
}

}  // namespace vendrix
