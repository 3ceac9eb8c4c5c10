// Time of saving a 4096 x 4096 24-bit image as BMP and PCX through the replacing writer, in the
// folder named by VENDRIX_BENCH_DIR (default: the current folder), where the disk's cost shows.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "bitmap.h"

using namespace vendrix;

namespace {

bitmap large_image()
{
    bitmap image;
    image.create(4096, 4096, 24);
    std::uint8_t* bytes = image.pixel_bytes();
    const std::size_t size = static_cast<std::size_t>(image.stride()) * 4096;
    std::uint32_t state = 1;
    for (std::size_t k = 0; k < size; ++k) {
        state = state * 1664525u + 1013904223u;
        bytes[k] = static_cast<std::uint8_t>(state >> 24);
    }
    return image;
}

std::string output_path(const char* p_name)
{
    const char* folder = std::getenv("VENDRIX_BENCH_DIR");
    return (std::filesystem::path(folder != nullptr ? folder : ".") / p_name).string();
}

void save_large(benchmark::State& p_state, bitmap::FileType p_type, const char* p_name)
{
    bitmap image = large_image();
    const std::string path = output_path(p_name);
    for (auto _ : p_state)
        image.save(path, p_type);
    std::filesystem::remove(path);
}

void BM_save_bmp_4096_24bit(benchmark::State& p_state)
{
    save_large(p_state, bitmap::bmp_file, "bench-save.bmp");
}
BENCHMARK(BM_save_bmp_4096_24bit)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_save_pcx_4096_24bit(benchmark::State& p_state)
{
    save_large(p_state, bitmap::pcx_file, "bench-save.pcx");
}
BENCHMARK(BM_save_pcx_4096_24bit)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
