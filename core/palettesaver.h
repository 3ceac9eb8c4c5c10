#pragma once
// Writes the 256 colors of a palette as JASC-PAL, RIFF PAL, ACT, a 16 x 16 BMP, PCX or PNG picture,
// a GIMP palette, a hex list or a Paint.NET palette.
#include <string>

#include "palette.h"

namespace vendrix {

class replacing_files;

class palettesaver {
public:
    struct error {
        enum Code { failed = 0 };

        error(Code p_errorCode, const std::string& p_simpleMessage, const std::string& p_debugMessage)
            : i_errorCode(p_errorCode), i_simpleMessage(p_simpleMessage), i_debugMessage(p_debugMessage)
        {
        }

        Code i_errorCode;
        std::string i_simpleMessage;
        std::string i_debugMessage;
    };

    enum FileType {
        jasc_pal_file = 0,
        microsoft_pal_file = 1,
        adobe_color_table_file = 2,
        bmp_file = 3,
        pcx_file = 4,
        png_file = 5,
        gimp_palette_file = 6,
        hex_file = 7,
        paint_net_file = 8
    };

    palettesaver() = default;

    void save_as(const palette& p_palette, const std::string& p_fileName, FileType p_fileType);
    // Chooses the format by the extension after the last dot: .act, .bmp, .pcx, .png, .gpl, .hex or
    // .txt (case-sensitive); JASC-PAL for any other.
    void save_as(const palette& p_palette, const std::string& p_fileName);
    // The same, as one file of a set saved together: the file is written and synced under a
    // temporary name now, and moved into place by p_together.commit().
    void save_as(const palette& p_palette, const std::string& p_fileName, FileType p_fileType,
                 replacing_files& p_together);
    void save_as(const palette& p_palette, const std::string& p_fileName, replacing_files& p_together);

private:
    static FileType file_type_for(const std::string& p_fileName);
    // Each writer saves on its own when p_together is null, else as one file of that set.
    void write_as(const palette& p_palette, const std::string& p_fileName, FileType p_fileType,
                  replacing_files* p_together);
    void save_as_jasc_pal(const palette& p_palette, const std::string& p_fileName, replacing_files* p_together);
    void save_as_microsoft_pal(const palette& p_palette, const std::string& p_fileName, replacing_files* p_together);
    void save_as_adobe_color_table(const palette& p_palette, const std::string& p_fileName,
                                   replacing_files* p_together);
    void save_as_bitmap(const palette& p_palette, const std::string& p_fileName, replacing_files* p_together);
    void save_as_pcx(const palette& p_palette, const std::string& p_fileName, replacing_files* p_together);
    void save_as_png(const palette& p_palette, const std::string& p_fileName, replacing_files* p_together);
    void save_as_gimp_palette(const palette& p_palette, const std::string& p_fileName, replacing_files* p_together);
    void save_as_hex(const palette& p_palette, const std::string& p_fileName, replacing_files* p_together);
    void save_as_paint_net(const palette& p_palette, const std::string& p_fileName, replacing_files* p_together);
};

}  // namespace vendrix
