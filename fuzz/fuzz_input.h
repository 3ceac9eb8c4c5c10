#pragma once
// Shared by the fuzz targets: the readers take file names, so each input is written to a file
// of this process (in /dev/shm when it exists, so no disk is touched) before it is loaded.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vendrix_fuzz {

// A path of this process for the given role ("input", "out.bmp", ...). The files are
// removed when the process exits.
std::string scratch_path(const std::string& p_role);

// Writes p_data to p_path, replacing what was there; aborts when that fails, since every
// later step would then test the wrong bytes.
void write_input(const std::string& p_path, const std::uint8_t* p_data, std::size_t p_size);

// The largest image, in pixels, a libFuzzer run lets the image readers load. Larger ones cost
// a large allocation each (and AddressSanitizer marks all of it twice), which slows the run
// to a few hundred inputs a second; the readers' own limits are checked by the hostile-input
// tests instead. 0 (the replay programs) means no cap.
#ifdef VENDRIX_FUZZ_MAX_PIXELS
constexpr std::uint64_t MAX_FUZZ_PIXELS = VENDRIX_FUZZ_MAX_PIXELS;
#else
constexpr std::uint64_t MAX_FUZZ_PIXELS = 0;
#endif

// True when p_data starts like a BMP or a PCX file whose header states more pixels than
// MAX_FUZZ_PIXELS. Reads the dimensions as the readers do (bytes past the end count as zero)
// without calling them, so the library behaves the same with or without the cap.
bool beyond_pixel_cap(const std::uint8_t* p_data, std::size_t p_size);

// Reports a broken promise and aborts, so libFuzzer keeps the input as a crash.
[[noreturn]] void fail(const char* p_what, const std::string& p_detail = std::string());

}  // namespace vendrix_fuzz
