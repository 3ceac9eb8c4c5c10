// Time of reading and writing 4096 x 4096 PNG files: a photograph-like 24-bit image read, an
// indexed image (as a reduction writes it) written at the default level, and the two in turn.
// VENDRIX_BENCH_PNG names a real 24-bit PNG to read instead of the made one; the files go to the
// folder named by VENDRIX_BENCH_DIR (default: the current folder).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bitmap.h"

using namespace vendrix;

namespace {

constexpr int SIZE = 4096;

std::string output_path(const char* p_name)
{
    const char* folder = std::getenv("VENDRIX_BENCH_DIR");
    return (std::filesystem::path(folder != nullptr ? folder : ".") / p_name).string();
}

// Smooth color fields with a little noise, as a photograph has: every row filter gets used.
bitmap photo_like()
{
    bitmap image;
    image.create(SIZE, SIZE, 24);
    std::uint32_t state = 1;
    for (int y = 0; y < SIZE; ++y) {
        std::uint8_t* row =
            image.pixel_bytes() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.stride());
        for (int x = 0; x < SIZE; ++x) {
            state = state * 1664525u + 1013904223u;
            const int noise = static_cast<int>(state >> 29) - 4;
            for (int c = 0; c < 3; ++c) {
                const double wave = std::sin(x * (0.002 + 0.001 * c) + y * 0.003) * std::cos(y * (0.001 + 0.0007 * c));
                row[3 * x + c] =
                    static_cast<std::uint8_t>(std::clamp(128 + static_cast<int>(110 * wave) + noise, 0, 255));
            }
        }
    }
    return image;
}

// The photograph-like image's pixels as indices into 256 entries, as a reduction leaves them.
bitmap indexed_like(const bitmap& p_photo)
{
    bitmap image;
    image.create(SIZE, SIZE, 8);
    for (int y = 0; y < SIZE; ++y) {
        const std::uint8_t* in =
            p_photo.pixel_bytes() + static_cast<std::size_t>(y) * static_cast<std::size_t>(p_photo.stride());
        std::uint8_t* out =
            image.pixel_bytes() + static_cast<std::size_t>(y) * static_cast<std::size_t>(image.stride());
        for (int x = 0; x < SIZE; ++x)
            out[x] = static_cast<std::uint8_t>((in[3 * x] >> 5) << 5 | (in[3 * x + 1] >> 5) << 2 | in[3 * x + 2] >> 6);
    }
    for (int i = 0; i < 256; ++i)
        image.rgbquad_palette()[i] =
            color(static_cast<std::uint8_t>(i & 0xE0), static_cast<std::uint8_t>((i << 3) & 0xE0),
                  static_cast<std::uint8_t>((i << 6) & 0xC0))
                .to_rgbquad();
    return image;
}

// The PNG to read: the real one named, or the photograph-like image written once.
std::string source_png()
{
    if (const char* named = std::getenv("VENDRIX_BENCH_PNG"))
        return named;
    const std::string path = output_path("bench-png-source.png");
    if (!std::filesystem::exists(path))
        photo_like().save(path, bitmap::png_file);
    return path;
}

void BM_png_in_4096_24bit(benchmark::State& p_state)
{
    const std::string path = source_png();
    for (auto _ : p_state) {
        bitmap image;
        image.create_load(path);
        benchmark::DoNotOptimize(image.pixel_bytes());
    }
}
BENCHMARK(BM_png_in_4096_24bit)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_png_out_4096_indexed(benchmark::State& p_state)
{
    bitmap source;
    source.create_load(source_png());
    bitmap image = indexed_like(source);
    const std::string path = output_path("bench-png-out.png");
    for (auto _ : p_state)
        image.save(path, bitmap::png_file);
    std::filesystem::remove(path);
}
BENCHMARK(BM_png_out_4096_indexed)->Unit(benchmark::kMillisecond)->UseRealTime();

// What a reduction adds around its own work: the source read and the result written.
void BM_png_in_and_out_4096(benchmark::State& p_state)
{
    const std::string path = source_png();
    bitmap source;
    source.create_load(path);
    bitmap indexed = indexed_like(source);
    const std::string out = output_path("bench-png-both.png");
    for (auto _ : p_state) {
        bitmap image;
        image.create_load(path);
        benchmark::DoNotOptimize(image.pixel_bytes());
        indexed.save(out, bitmap::png_file);
    }
    std::filesystem::remove(out);
}
BENCHMARK(BM_png_in_and_out_4096)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
