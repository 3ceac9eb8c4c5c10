#pragma once
// Reads the 256 colors of a palette from a BMP, PCX, JASC-PAL, RIFF PAL, ACT, PNG, GIMP palette,
// Paint.NET palette or hex file, recognised by content.
#include <fstream>
#include <string>

#include "palette.h"

namespace vendrix {

class paletteloader {
public:
    struct error {
        enum Code { failed = 0, open_failed = 1 };

        error(Code p_errorCode, const std::string& p_simpleMessage, const std::string& p_debugMessage)
            : i_errorCode(p_errorCode), i_simpleMessage(p_simpleMessage), i_debugMessage(p_debugMessage)
        {
        }

        Code i_errorCode;
        std::string i_simpleMessage;
        std::string i_debugMessage;
    };

    paletteloader() = default;

    // Loads the named file and returns this loader's palette (flags all zero).
    const palette& load_from(const std::string& p_fileName);

private:
    bool is_jasc_pal_file(std::ifstream& p_inFile);
    bool is_microsoft_pal_file(std::ifstream& p_inFile);
    bool is_adobe_color_table_file(std::ifstream& p_inFile);
    bool is_gimp_palette_file(std::ifstream& p_inFile);
    bool is_paint_net_file(std::ifstream& p_inFile);
    bool is_hex_file(std::ifstream& p_inFile);

    void load_from_bitmap(std::ifstream& p_inFile);
    void load_from_jasc_pal(std::ifstream& p_inFile);
    void load_from_microsoft_pal(std::ifstream& p_inFile);
    void load_from_adobe_color_table(std::ifstream& p_inFile);
    void load_from_pcx(std::ifstream& p_inFile);
    void load_from_png(std::ifstream& p_inFile);
    void load_from_gimp_palette(std::ifstream& p_inFile);
    void load_from_paint_net(std::ifstream& p_inFile);
    void load_from_hex(std::ifstream& p_inFile);

    palette i_palette;
};

}  // namespace vendrix
