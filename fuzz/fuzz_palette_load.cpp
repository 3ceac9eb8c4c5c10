// Fuzz target: paletteloader::load_from on any bytes (BMP, JASC-PAL, RIFF PAL, ACT and PCX
// palettes, detected by content). A load either throws paletteloader::error or returns a
// palette with no flags set.
#include <string>

#include "fuzz_input.h"
#include "paletteloader.h"

using vendrix::palette;
using vendrix::paletteloader;
using vendrix_fuzz::fail;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* p_data, std::size_t p_size)
{
    static const std::string path = vendrix_fuzz::scratch_path("palette");
    vendrix_fuzz::write_input(path, p_data, p_size);

    paletteloader loader;
    try {
        const palette& loaded = loader.load_from(path);
        for (int i = 0; i < palette::NUM_ENTRIES; ++i)
            if (loaded.is_selected(i) || loaded.is_redraw_needed(i) || !loaded.is_unusable(i))
                fail("a loaded palette has flags", std::to_string(i));
    } catch (const paletteloader::error& e) {
        if (e.i_errorCode != paletteloader::error::failed)
            fail("an existing file failed to open", e.i_simpleMessage);
        if (e.i_simpleMessage.empty() || e.i_debugMessage.empty())
            fail("an error without a message");
    }
    return 0;
}
