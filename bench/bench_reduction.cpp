// Micro-benchmarks of the reduction: colortree::add, the nearest entry, a whole create_indexed and
// the dithering after it.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <vector>

#include "bitmap.h"
#include "colortree.h"
#include "dithering.h"
#include "nearestentry.h"
#include "palette.h"
#include "tilesetbitmap.h"

using namespace vendrix;

namespace {

// Colors with the spread of a photograph: a smooth walk with noise.
std::vector<color> photo_like_colors(std::size_t p_count)
{
    // The fixed seed makes every run walk through the same colors, so timings can be compared.
    std::mt19937 random(1);
    std::vector<color> colors;
    colors.reserve(p_count);
    int base[3] = {128, 128, 128};
    for (std::size_t k = 0; k < p_count; ++k) {
        std::uint8_t channel[3];
        for (int c = 0; c < 3; ++c) {
            // Each channel steps by -1, 0 or +1 and wraps modulo 256. The +256 keeps the left side
            // of % non-negative: base 0 with step -1 gives (0 - 1 + 256) % 256 = 255.
            base[c] = (base[c] + static_cast<int>(random() % 3) - 1 + 256) % 256;
            // Noise of -4..+4 around the walk, wrapping the same way: base 2 with noise -4 gives
            // 254.
            channel[c] = static_cast<std::uint8_t>((base[c] + static_cast<int>(random() % 9) - 4 + 256) % 256);
        }
        colors.emplace_back(channel[0], channel[1], channel[2]);
    }
    return colors;
}

palette full_palette()
{
    palette result;
    // The seed differs from the colors' seed, so the palette does not follow the walk.
    std::mt19937 random(2);
    for (int i = 0; i < palette::NUM_ENTRIES; ++i) {
        // The cast keeps the low 8 bits of each 32-bit draw.
        const auto red = static_cast<std::uint8_t>(random());
        const auto green = static_cast<std::uint8_t>(random());
        const auto blue = static_cast<std::uint8_t>(random());
        result.i_colors[i] = color(red, green, blue);
        // Every one of the NUM_ENTRIES entries gets random colors and set_open, so all of them are
        // candidates in the searches below.
        result.set_open(i);
    }
    return result;
}

void BM_colortree_add(benchmark::State& p_state)
{
    const std::vector<color> colors = photo_like_colors(static_cast<std::size_t>(p_state.range(0)));
    for (auto _ : p_state) {
        // A fresh tree on each pass times adds into an empty tree, not into one already holding
        // the colors.
        colortree tree;
        for (const color& c : colors)
            tree.add(c);
        benchmark::DoNotOptimize(tree.num_unique_colors());
    }
    // Reporting iterations times the argument gives a rate per added color.
    p_state.SetItemsProcessed(p_state.iterations() * p_state.range(0));
}
// The two arguments are 65,536 and 1,048,576 colors.
BENCHMARK(BM_colortree_add)->Arg(1 << 16)->Arg(1 << 20)->Unit(benchmark::kMillisecond);

void BM_palette_nearest_color(benchmark::State& p_state)
{
    const palette marks = full_palette();
    const std::vector<color> colors = photo_like_colors(1 << 16);
    for (auto _ : p_state) {
        // Summing the indices keeps every answer in use, so the searches cannot be skipped.
        int sum = 0;
        for (const color& c : colors)
            sum += marks.nearest_color(c);
        benchmark::DoNotOptimize(sum);
    }
    p_state.SetItemsProcessed(p_state.iterations() * (1 << 16));
}
BENCHMARK(BM_palette_nearest_color)->Unit(benchmark::kMillisecond);

// The search the pipeline uses: the same answers, candidates per color cell.
void BM_nearestentry_find(benchmark::State& p_state)
{
    const palette marks = full_palette();
    const std::vector<color> colors = photo_like_colors(1 << 16);
    for (auto _ : p_state) {
        // The search is built inside the timed loop, so its setup from the palette counts against
        // it when compared with nearest_color.
        nearestentry search(marks);
        int sum = 0;
        for (const color& c : colors)
            sum += search.find(c);
        benchmark::DoNotOptimize(sum);
    }
    p_state.SetItemsProcessed(p_state.iterations() * (1 << 16));
}
BENCHMARK(BM_nearestentry_find)->Unit(benchmark::kMillisecond);

// A monitor as cheap as a real one: counts calls, never cancels.
class counting_monitor : public progressmonitor {
public:
    // Only the last current value is kept; the total is ignored.
    void set_progress(int p_current, int) override { i_last = p_current; }
    void add_message(const std::string&) override {}
    // Never cancelling lets create_indexed run to the end on every pass.
    bool cancel() const override { return false; }
    int i_last = 0;
};

// A photograph-like 24-bit image of p_side × p_side pixels.
bitmap photo_like_bitmap(int p_side)
{
    bitmap source;
    source.create(p_side, p_side, 24);
    // Colors are laid out row after row, p_side × p_side of them. The size_t casts keep the index
    // products out of int arithmetic.
    const std::vector<color> colors = photo_like_colors(static_cast<std::size_t>(p_side) * p_side);
    std::uint8_t* pixels = source.pixel_bytes();
    for (int row = 0; row < p_side; ++row)
        for (int x = 0; x < p_side; ++x) {
            const color& c = colors[static_cast<std::size_t>(row) * p_side + x];
            std::uint8_t* p = pixels + static_cast<std::size_t>(row) * source.stride() + 3 * x;
            // Each pixel is written blue, green, red, in that byte order.
            p[0] = c.i_blue;
            p[1] = c.i_green;
            p[2] = c.i_red;
        }
    return source;
}

void BM_create_indexed(benchmark::State& p_state)
{
    const int side = static_cast<int>(p_state.range(0));
    const bitmap source = photo_like_bitmap(side);
    counting_monitor monitor;
    for (auto _ : p_state) {
        // A fresh result on each pass has all entries opened before create_indexed runs.
        tilesetbitmap result;
        for (int i = 0; i < palette::NUM_ENTRIES; ++i)
            result.i_palette.set_open(i);
        result.create_indexed(source, &monitor);
        benchmark::DoNotOptimize(result.pixel_bytes());
    }
    p_state.SetItemsProcessed(p_state.iterations() * side * side);
}
// Iterations(3) fixes the pass count, because a 4096 × 4096 reduction is long.
BENCHMARK(BM_create_indexed)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond)->Iterations(3);

// Dithering alone (on both threads), after an undithered reduction to 256 entries: argument 1 is
// Floyd–Steinberg, 2 ordered.
void BM_dither_pixels(benchmark::State& p_state)
{
    const int side = 4096;
    const bitmap source = photo_like_bitmap(side);
    tilesetbitmap reduced;
    for (int i = 0; i < palette::NUM_ENTRIES; ++i)
        reduced.i_palette.set_open(i);
    // The reduction runs once, before timing, with no monitor.
    reduced.create_indexed(source, nullptr);
    dither_options options;
    // Any argument other than 1 selects ordered dithering.
    options.i_method = p_state.range(0) == 1 ? dither_method::floyd_steinberg : dither_method::ordered;
    for (auto _ : p_state) {
        // result is assigned from reduced on each pass, and that assignment is timed too.
        bitmap result = reduced;
        dither_pixels(source, reduced.i_palette, -1, options, result, nullptr, color_space::rgb);
        benchmark::DoNotOptimize(result.pixel_bytes());
    }
    p_state.SetItemsProcessed(p_state.iterations() * side * side);
}
// Wall time is reported, while CPU time is summed over the process's threads.
BENCHMARK(BM_dither_pixels)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace
