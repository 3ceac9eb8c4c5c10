#pragma once
// Positioned reads from an input file stream that treat a short file as zero-filled:
// bytes the file lacks are left as the caller initialised them, and the stream stays usable.
#include <cstddef>
#include <cstdint>
#include <fstream>

namespace vendrix {

// Reads up to p_size bytes at p_offset into p_dest; returns how many were read.
std::size_t read_at(std::ifstream& p_file, std::uint64_t p_offset, void* p_dest, std::size_t p_size);

// As read_at, after filling p_dest with p_fill, so that bytes the file lacks read as p_fill.
std::size_t read_at_filled(std::ifstream& p_file, std::uint64_t p_offset, void* p_dest, std::size_t p_size,
                           std::uint8_t p_fill);

// Size of the file in bytes (the stream's position is left unspecified).
std::uint64_t file_size(std::ifstream& p_file);

}  // namespace vendrix
