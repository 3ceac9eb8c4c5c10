// Writes palettes in the five file formats, each through a replacing file.
#include "palettesaver.h"

#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "bitmap.h"
#include "byte_order.h"
#include "itos.h"
#include "replacing_file.h"

namespace vendrix {

namespace {

// Writes p_bytes as the whole new content of p_fileName through a temporary file, so a failed
// write leaves any earlier file of that name intact; with p_together the file is moved into place
// by that set's commit. p_location is the writer's debug line.
void write_palette_file(const std::string& p_fileName, const std::vector<std::uint8_t>& p_bytes,
                        const std::string& p_location, replacing_files* p_together)
{
    // Used only when the caller passes no set; it lives for this call alone, so a standalone write
    // is committed below before returning, while a shared set's commit is left to whoever owns
    // p_together.
    replacing_files own;
    // The file joins whichever set is in use, so the error checks below and the final commit apply
    // to the same file.
    replacing_file& output = (p_together != nullptr ? *p_together : own).add(p_fileName);
    // clang-format off
    if (!output.open())
        throw palettesaver::error(palettesaver::error::failed, "Failed to write to file " + p_fileName + ".",
                                  p_location +
                                      "\tFailed to open the output file.\n"
                                      "\tFile Name: " + p_fileName + "\n"
                                      "\tUnable to save the palette.\n");
    // clang-format on
    output.stream().write(reinterpret_cast<const char*>(p_bytes.data()), static_cast<std::streamsize>(p_bytes.size()));
    // clang-format off
    if (!output.finish() || (p_together == nullptr && !own.commit()))
        throw palettesaver::error(palettesaver::error::failed, "Failed to write to file " + p_fileName + ".",
                                  p_location +
                                      "\tFailed to write the output file.\n"
                                      "\tFile Name: " + p_fileName + "\n"
                                      "\tUnable to save the palette.\n");
    // clang-format on
}

// Copies the characters of p_text onto the end of p_out with no terminator, so the text formats
// are built in the same byte vector that the binary writers use.
void append_text(std::vector<std::uint8_t>& p_out, std::string_view p_text)
{
    p_out.insert(p_out.end(), p_text.begin(), p_text.end());
}

// The two lowercase hexadecimal digits of p_value (uppercase with p_upper).
std::string hex_byte(std::uint8_t p_value, bool p_upper)
{
    // The high nibble selects the first digit and the low nibble the second; for example 200 is 12
    // * 16 + 8, giving "c8", or "C8" with p_upper.
    const char* const digits = p_upper ? "0123456789ABCDEF" : "0123456789abcdef";
    return {digits[p_value >> 4], digits[p_value & 15]};
}

// Three-wide decimal, right-aligned, as GIMP lays out its components.
std::string padded_component(std::uint8_t p_value)
{
    // p_value is at most 255, so digits holds one to three characters and 3 - size never goes
    // below zero; 7 becomes "  7", 42 " 42" and 255 "255".
    const std::string digits = std::to_string(p_value);
    return std::string(3 - digits.size(), ' ') + digits;
}

// The name a GIMP palette gives itself: the file name without folder and extension, with
// control characters (which would end the line) replaced by spaces.
std::string palette_name(const std::string& p_fileName)
{
    // Only '/' counts as a folder separator here; for example "pals/sunset.gpl" keeps "sunset.gpl"
    // at this step and "sunset" after the extension is cut.
    const std::string::size_type slash = p_fileName.rfind('/');
    std::string name = slash == std::string::npos ? p_fileName : p_fileName.substr(slash + 1);
    const std::string::size_type dot = name.rfind('.');
    // The search runs after the folder is removed, so a dot in a folder name is ignored; dot > 0
    // keeps a name such as ".gpl" whole instead of erasing it to nothing.
    if (dot != std::string::npos && dot > 0)
        name.erase(dot);
    for (char& c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    // A name left empty, as from "pals/", falls back to a fixed name so the Name line of the
    // header is never blank.
    return name.empty() ? std::string("Vendrix palette") : name;
}

// The palette as a 16 x 16 picture at 8 bits per pixel, saved through the bitmap writer.
void save_as_picture(const palette& p_palette, const std::string& p_fileName, bitmap::FileType p_fileType,
                     const std::string& p_location, replacing_files* p_together)
{
    try {
        bitmap picture;
        // 16 x 16 pixels at 8 bits gives 256 pixels, one index byte for each palette entry.
        picture.create(16, 16, 8);
        // The picture's colour table receives the entries in order, so pixel value i is drawn in
        // entry i's colour.
        RGBQUAD* quads = picture.rgbquad_palette();
        for (int i = 0; i < palette::NUM_ENTRIES; ++i)
            quads[i] = p_palette.i_colors[i].to_rgbquad();
        // Entry 16 * r + c sits in image row r (from the top), column c; rows are stored bottom-up.
        std::uint8_t* pixels = picture.pixel_bytes();
        // Rows are addressed by stride rather than by 16, so the placement stays correct for
        // whatever stored row length the bitmap uses.
        const int stride = picture.stride();
        for (int i = 0; i < palette::NUM_ENTRIES; ++i)
            pixels[(15 - i / 16) * stride + i % 16] = static_cast<std::uint8_t>(i);
        if (p_together != nullptr)
            picture.save(p_fileName, p_fileType, *p_together);
        else
            picture.save(p_fileName, p_fileType);
    } catch (const bitmap::error& e) {
        // The bitmap writer's error is rethrown as this class's error with the same simple message
        // and the writer's location prefixed to the debug text, so callers catch only one type.
        throw palettesaver::error(palettesaver::error::failed, e.i_simpleMessage, p_location + e.i_debugMessage);
    }
}

}  // namespace

void palettesaver::save_as(const palette& p_palette, const std::string& p_fileName, FileType p_fileType)
{
    // This overload and the next pass a null set, so each write commits itself before returning.
    write_as(p_palette, p_fileName, p_fileType, nullptr);
}

void palettesaver::save_as(const palette& p_palette, const std::string& p_fileName)
{
    // The format comes from the file name alone, through file_type_for.
    write_as(p_palette, p_fileName, file_type_for(p_fileName), nullptr);
}

void palettesaver::save_as(const palette& p_palette, const std::string& p_fileName, FileType p_fileType,
                           replacing_files& p_together)
{
    // These two overloads pass the caller's set, so the file only reaches its final name when that
    // set is committed.
    write_as(p_palette, p_fileName, p_fileType, &p_together);
}

void palettesaver::save_as(const palette& p_palette, const std::string& p_fileName, replacing_files& p_together)
{
    write_as(p_palette, p_fileName, file_type_for(p_fileName), &p_together);
}

palettesaver::FileType palettesaver::file_type_for(const std::string& p_fileName)
{
    // Only the text from the last dot onward is compared, so "a.b.act" gives ".act", while
    // "pals.v2/file" gives ".v2/file", which matches nothing.
    const std::string::size_type dot = p_fileName.rfind('.');
    // A name without a dot gives an empty extension, which falls through every test to JASC-PAL.
    const std::string extension = dot == std::string::npos ? std::string() : p_fileName.substr(dot);
    if (extension == ".act")
        return adobe_color_table_file;
    if (extension == ".bmp")
        return bmp_file;
    if (extension == ".pcx")
        return pcx_file;
    if (extension == ".png")
        return png_file;
    if (extension == ".gpl")
        return gimp_palette_file;
    if (extension == ".hex")
        return hex_file;
    if (extension == ".txt")
        return paint_net_file;
    // microsoft_pal_file is never chosen from an extension; only the overloads that take a
    // FileType reach it.
    return jasc_pal_file;
}

void palettesaver::write_as(const palette& p_palette, const std::string& p_fileName, FileType p_fileType,
                            replacing_files* p_together)
{
    // Each case returns, so the throw after the switch is reached only when p_fileType holds a
    // value outside the enumerators, such as one cast from an int.
    switch (p_fileType) {
    case jasc_pal_file: save_as_jasc_pal(p_palette, p_fileName, p_together); return;
    case microsoft_pal_file: save_as_microsoft_pal(p_palette, p_fileName, p_together); return;
    case adobe_color_table_file: save_as_adobe_color_table(p_palette, p_fileName, p_together); return;
    case bmp_file: save_as_bitmap(p_palette, p_fileName, p_together); return;
    case pcx_file: save_as_pcx(p_palette, p_fileName, p_together); return;
    case png_file: save_as_png(p_palette, p_fileName, p_together); return;
    case gimp_palette_file: save_as_gimp_palette(p_palette, p_fileName, p_together); return;
    case hex_file: save_as_hex(p_palette, p_fileName, p_together); return;
    case paint_net_file: save_as_paint_net(p_palette, p_fileName, p_together); return;
    }
    // clang-format off
    throw error(error::failed, "Unknown filetype.",
                "palettesaver::save_as\n"
                "\tAn unknown filetype was specified.\n"
                "\tFile Name: " + p_fileName + "\n"
                "\tFile Type: " + itos(static_cast<int>(p_fileType)) + "\n"
                "\tUnable to save the palette.\n");
    // clang-format on
}

void palettesaver::save_as_jasc_pal(const palette& p_palette, const std::string& p_fileName,
                                    replacing_files* p_together)
{
    std::vector<std::uint8_t> text;
    // 21 is the length of the header below (10 + 6 + 5 bytes), and 13 is the longest entry line,
    // "255 255 255\r\n".
    text.reserve(21 + palette::NUM_ENTRIES * 13);
    // The file type tag, version line and entry count, each ending in CR LF, as do the colour
    // lines.
    append_text(text, "JASC-PAL\r\n0100\r\n256\r\n");
    for (const color& entry : p_palette.i_colors)
        append_text(text, std::to_string(entry.i_red) + " " + std::to_string(entry.i_green) + " " +
                              std::to_string(entry.i_blue) + "\r\n");
    write_palette_file(p_fileName, text, "palettesaver::save_as_jasc_pal\n", p_together);
}

void palettesaver::save_as_microsoft_pal(const palette& p_palette, const std::string& p_fileName,
                                         replacing_files* p_together)
{
    // 24 header bytes, then 4 bytes per entry; zero-filling leaves the fourth byte of each entry
    // at 0.
    std::vector<std::uint8_t> bytes(24 + palette::NUM_ENTRIES * 4, 0);
    std::uint8_t* out = bytes.data();
    std::memcpy(out + 0, "RIFF", 4);
    // 1040 is 4 bytes of "PAL " plus the 8-byte data chunk header plus 1028, and 1028 is 4 bytes
    // of version and count plus 256 * 4 entry bytes; both match a 256-entry palette.
    write_le32(out + 4, 1040);
    std::memcpy(out + 8, "PAL ", 4);
    std::memcpy(out + 12, "data", 4);
    write_le32(out + 16, 1028);
    // The version 0x300 and then the entry count, each as a little-endian 16-bit value.
    write_le16(out + 20, 0x300);
    write_le16(out + 22, palette::NUM_ENTRIES);
    // Entry i starts at byte 24 + 4 * i as red, green, blue and the zeroed fourth byte; entry 1
    // fills bytes 28 to 31.
    for (int i = 0; i < palette::NUM_ENTRIES; ++i) {
        out[24 + i * 4 + 0] = p_palette.i_colors[i].i_red;
        out[24 + i * 4 + 1] = p_palette.i_colors[i].i_green;
        out[24 + i * 4 + 2] = p_palette.i_colors[i].i_blue;
    }
    write_palette_file(p_fileName, bytes, "palettesaver::save_as_microsoft_pal\n", p_together);
}

void palettesaver::save_as_adobe_color_table(const palette& p_palette, const std::string& p_fileName,
                                             replacing_files* p_together)
{
    std::vector<std::uint8_t> bytes;
    // Three bytes per entry with no header or count, so the file is NUM_ENTRIES * 3 bytes long.
    bytes.reserve(palette::NUM_ENTRIES * 3);
    for (const color& entry : p_palette.i_colors) {
        bytes.push_back(entry.i_red);
        bytes.push_back(entry.i_green);
        bytes.push_back(entry.i_blue);
    }
    write_palette_file(p_fileName, bytes, "palettesaver::save_as_adobe_color_table\n", p_together);
}

void palettesaver::save_as_bitmap(const palette& p_palette, const std::string& p_fileName, replacing_files* p_together)
{
    save_as_picture(p_palette, p_fileName, bitmap::bmp_file, "palettesaver::save_as_bitmap\n", p_together);
}

void palettesaver::save_as_pcx(const palette& p_palette, const std::string& p_fileName, replacing_files* p_together)
{
    save_as_picture(p_palette, p_fileName, bitmap::pcx_file, "palettesaver::save_as_pcx\n", p_together);
}

void palettesaver::save_as_png(const palette& p_palette, const std::string& p_fileName, replacing_files* p_together)
{
    save_as_picture(p_palette, p_fileName, bitmap::png_file, "palettesaver::save_as_png\n", p_together);
}

void palettesaver::save_as_gimp_palette(const palette& p_palette, const std::string& p_fileName,
                                        replacing_files* p_together)
{
    std::vector<std::uint8_t> text;
    // The header ends with the "#" line; its Name is derived from the file being written, and
    // lines end in LF only.
    append_text(text, "GIMP Palette\nName: " + palette_name(p_fileName) + "\nColumns: 16\n#\n");
    for (int i = 0; i < palette::NUM_ENTRIES; ++i) {
        const color& entry = p_palette.i_colors[i];
        // For example entry 5 with colour (0, 128, 255) becomes "  0 128 255\tIndex 5".
        append_text(text, padded_component(entry.i_red) + " " + padded_component(entry.i_green) + " " +
                              padded_component(entry.i_blue) + "\tIndex " + std::to_string(i) + "\n");
    }
    write_palette_file(p_fileName, text, "palettesaver::save_as_gimp_palette\n", p_together);
}

void palettesaver::save_as_hex(const palette& p_palette, const std::string& p_fileName, replacing_files* p_together)
{
    std::vector<std::uint8_t> text;
    // Each line is six lowercase hex digits and a newline, 7 bytes in all.
    text.reserve(palette::NUM_ENTRIES * 7);
    for (const color& entry : p_palette.i_colors)
        append_text(
            text, hex_byte(entry.i_red, false) + hex_byte(entry.i_green, false) + hex_byte(entry.i_blue, false) + "\n");
    write_palette_file(p_fileName, text, "palettesaver::save_as_hex\n", p_together);
}

void palettesaver::save_as_paint_net(const palette& p_palette, const std::string& p_fileName,
                                     replacing_files* p_together)
{
    std::vector<std::uint8_t> text;
    // Two comment lines starting with ';' precede the colours.
    append_text(text,
                "; Paint.NET palette written by Vendrix: 256 colors\r\n"
                "; One color per line as AARRGGBB in hexadecimal\r\n");
    // The alpha byte is written as FF for every entry; for example (255, 0, 16) becomes
    // "FFFF0010", followed by CR LF.
    for (const color& entry : p_palette.i_colors)
        append_text(text, "FF" + hex_byte(entry.i_red, true) + hex_byte(entry.i_green, true) +
                              hex_byte(entry.i_blue, true) + "\r\n");
    write_palette_file(p_fileName, text, "palettesaver::save_as_paint_net\n", p_together);
}

}  // namespace vendrix
