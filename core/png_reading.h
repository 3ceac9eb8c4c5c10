#pragma once
// Which PNG reader bitmap::create_load_png uses. The fast reader (libdeflate, whole image data in
// one call) takes every file it can read whole and hands any other, damaged ones included, to the
// libspng reader, which gives today's pixels and messages. Tests and the fuzz target run both on
// the same files and compare them.

#include <atomic>

namespace vendrix {

enum class png_reader { fast_first, libspng_only };

extern png_reader g_pngReader;

// How many loads the fast reader took whole, so that tests can tell that a file meant for it did
// not go to the libspng reader.
extern std::atomic<int> g_pngFastLoads;

}  // namespace vendrix
