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

// Reports a broken promise and aborts, so libFuzzer keeps the input as a crash.
[[noreturn]] void fail(const char* p_what, const std::string& p_detail = std::string());

}  // namespace vendrix_fuzz
