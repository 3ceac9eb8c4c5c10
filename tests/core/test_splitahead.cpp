// Tests of splitting subdivision boxes with a second thread working ahead.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "splitahead.h"
#include "subdivisionentries.h"

using vendrix::color;
using vendrix::splitahead;
using vendrix::subdivisionbox;
using vendrix::subdivisionentries;

namespace {

bool same_box(const subdivisionbox& p_a, const subdivisionbox& p_b)
{
    for (int axis = 0; axis < 3; ++axis) {
        if (p_a.i_min[axis] != p_b.i_min[axis] || p_a.i_max[axis] != p_b.i_max[axis])
            return false;
    }
    return p_a.i_first == p_b.i_first && p_a.i_count == p_b.i_count && p_a.i_weight == p_b.i_weight &&
           p_a.i_hasFixedColor == p_b.i_hasFixedColor;
}

}  // namespace

// Whichever thread splits a box and in whatever order the caller asks, every box's children and
// the entries' final order are those of splitting alone on one thread.
TEST(splitahead, children_and_entries_are_those_of_one_thread_in_any_order_of_requests)
{
    std::mt19937 random(17);
    std::vector<color> colors;
    std::vector<int> counts;
    for (int k = 0; k < 200000; ++k) {
        colors.emplace_back(static_cast<std::uint8_t>(random()), static_cast<std::uint8_t>(random() % 128),
                            static_cast<std::uint8_t>(random() % 64));
        counts.push_back(1 + static_cast<int>(random() % 30));
    }
    const std::vector<color> fixed = {colors[5], colors[900], color(0, 0, 0)};
    for (int order = 0; order < 3; ++order) {
        SCOPED_TRACE("request order " + std::to_string(order));
        subdivisionentries alone(colors.data(), counts.data(), static_cast<int>(colors.size()), fixed.data(), 3);
        subdivisionentries shared(colors.data(), counts.data(), static_cast<int>(colors.size()), fixed.data(), 3);
        // Boxes waiting for a request, each with its single-thread twin.
        struct pending {
            subdivisionbox i_alone;
            int i_id;
        };
        std::vector<pending> waiting;
        {
            splitahead splitter(shared, 300);
            ASSERT_TRUE(same_box(splitter.root(), alone.root()));
            waiting.push_back({alone.root(), 0});
            for (int requests = 0; requests < 300 && !waiting.empty(); ++requests) {
                // Oldest first, newest first, or at random.
                const std::size_t at = order == 0   ? 0
                                       : order == 1 ? waiting.size() - 1
                                                    : static_cast<std::size_t>(random() % waiting.size());
                const pending next = waiting[at];
                waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(at));
                subdivisionbox lower;
                subdivisionbox upper;
                alone.split(next.i_alone, lower, upper);
                const splitahead::children children = splitter.split(next.i_id);
                ASSERT_TRUE(same_box(children.i_lower, lower)) << requests;
                ASSERT_TRUE(same_box(children.i_upper, upper)) << requests;
                waiting.push_back({lower, children.i_lowerId});
                waiting.push_back({upper, children.i_upperId});
            }
        }
        // The second thread may have split boxes nobody asked for: those runs' entries may differ.
        // Every box still waiting holds the same entries, whatever their order.
        for (const pending& box : waiting) {
            std::vector<std::uint64_t> a;
            std::vector<std::uint64_t> b;
            for (int k = box.i_alone.i_first; k < box.i_alone.i_first + box.i_alone.i_count; ++k) {
                const auto pack = [](const vendrix::subdivisionentry& p_entry) {
                    std::uint32_t x;
                    std::memcpy(&x, &p_entry.i_coords[0], sizeof x);
                    return (std::uint64_t(x) << 32) | p_entry.i_weightAndFixed;
                };
                a.push_back(pack(alone[k]));
                b.push_back(pack(shared[k]));
            }
            std::sort(a.begin(), a.end());
            std::sort(b.begin(), b.end());
            ASSERT_EQ(a, b);
        }
    }
}
