// Small driver for the palette interop checks.
//   palette_tool load FILE              prints the 256 loaded colors, one "red green blue" line each
//   palette_tool save FILE [TYPE]       reads 256 "red green blue" lines from standard input and
//                                       saves them; TYPE is jasc, riff, act, bmp, pcx, png, gpl, hex
//                                       or txt (Paint.NET) (without it,
//                                       the format follows the file name's extension)
// Errors are printed with their simple and debug texts and give exit status 1; misuse gives 2.
#include <cstring>
#include <iostream>
#include <string>

#include "paletteloader.h"
#include "palettesaver.h"

namespace {

int usage()
{
    std::cerr << "usage: palette_tool load FILE | palette_tool save FILE [jasc|riff|act|bmp|pcx|png|gpl|hex|txt]\n";
    return 2;
}

int load(const std::string& p_fileName)
{
    try {
        vendrix::paletteloader loader;
        const vendrix::palette& loaded = loader.load_from(p_fileName);
        for (const vendrix::color& c : loaded.i_colors)
            std::cout << int(c.i_red) << ' ' << int(c.i_green) << ' ' << int(c.i_blue) << '\n';
        return std::cout.flush() ? 0 : 1;
    } catch (const vendrix::paletteloader::error& e) {
        std::cerr << e.i_simpleMessage << "\n" << e.i_debugMessage;
        return 1;
    }
}

int save(const std::string& p_fileName, const char* p_type)
{
    vendrix::palette colors;
    for (vendrix::color& c : colors.i_colors) {
        int red = 0, green = 0, blue = 0;
        if (!(std::cin >> red >> green >> blue) || red < 0 || red > 255 || green < 0 || green > 255 || blue < 0 ||
            blue > 255) {
            std::cerr << "expected 256 lines of three numbers 0..255 on standard input\n";
            return 2;
        }
        c = vendrix::color(red, green, blue);
    }
    try {
        vendrix::palettesaver saver;
        if (p_type == nullptr) {
            saver.save_as(colors, p_fileName);
            return 0;
        }
        // In the order of palettesaver::FileType.
        static const char* const TYPES[] = {"jasc", "riff", "act", "bmp", "pcx", "png", "gpl", "hex", "txt"};
        for (int i = 0; i < 9; ++i)
            if (std::strcmp(p_type, TYPES[i]) == 0) {
                saver.save_as(colors, p_fileName, static_cast<vendrix::palettesaver::FileType>(i));
                return 0;
            }
        return usage();
    } catch (const vendrix::palettesaver::error& e) {
        std::cerr << e.i_simpleMessage << "\n" << e.i_debugMessage;
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "load") == 0)
        return load(argv[2]);
    if ((argc == 3 || argc == 4) && std::strcmp(argv[1], "save") == 0)
        return save(argv[2], argc == 4 ? argv[3] : nullptr);
    return usage();
}
