// Reads palette files of every known kind.
#include "paletteloader.h"

#include <spng.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>

#include "bitmap.h"
#include "byte_order.h"
#include "file_reading.h"
#include "imagefiletype.h"
#include "itos.h"

namespace vendrix {

namespace {

// Reads like read_at, but bytes the file lacks read as zero (or p_fill) whatever the buffer held.
std::size_t read_or_fill(std::ifstream& p_in, std::uint64_t p_offset, std::uint8_t* p_buffer, std::size_t p_size,
                         std::uint8_t p_fill = 0)
{
    return read_at_filled(p_in, p_offset, p_buffer, p_size, p_fill);
}

bool is_space(char p_c)
{
    return p_c == ' ' || p_c == '\t' || p_c == '\n' || p_c == '\v' || p_c == '\f' || p_c == '\r';
}

// Scans a decimal integer the way "%d" does: leading white space, an optional sign, then at least
// one digit. Values beyond the int range saturate instead of overflowing. On success p_pos moves
// past the number.
bool scan_int(const std::string& p_text, std::size_t& p_pos, int& p_value)
{
    std::size_t pos = p_pos;
    while (pos < p_text.size() && is_space(p_text[pos]))
        ++pos;
    bool negative = false;
    if (pos < p_text.size() && (p_text[pos] == '+' || p_text[pos] == '-')) {
        negative = p_text[pos] == '-';
        ++pos;
    }
    if (pos >= p_text.size() || p_text[pos] < '0' || p_text[pos] > '9')
        return false;
    const std::int64_t limit = std::int64_t(std::numeric_limits<int>::max()) + 1;
    std::int64_t magnitude = 0;
    while (pos < p_text.size() && p_text[pos] >= '0' && p_text[pos] <= '9') {
        if (magnitude < limit)
            magnitude = magnitude * 10 + (p_text[pos] - '0');
        ++pos;
    }
    if (magnitude > limit)
        magnitude = limit;
    std::int64_t value = negative ? -magnitude : magnitude;
    if (value > std::numeric_limits<int>::max())
        value = std::numeric_limits<int>::max();
    p_value = static_cast<int>(value);
    p_pos = pos;
    return true;
}

std::uint8_t clamp_component(int p_value)
{
    return static_cast<std::uint8_t>(p_value < 0 ? 0 : p_value > 255 ? 255 : p_value);
}

// Reads the text lines of a JASC-PAL file. A line ends at a line feed, which is consumed; a line
// holds at most 255 characters. A longer line is cut there, and no line is read after it: every
// later read, like a read at the end of the file, gives an empty line.
class jasc_line_reader {
public:
    static constexpr std::size_t MAX_LINE = 255;

    explicit jasc_line_reader(std::ifstream& p_in) : i_in(p_in) {}

    std::string next()
    {
        std::string line;
        if (i_stopped)
            return line;
        std::streambuf& buffer = *i_in.rdbuf();
        using traits = std::char_traits<char>;
        for (;;) {
            const traits::int_type c = buffer.sbumpc();
            if (traits::eq_int_type(c, traits::eof()) || traits::to_char_type(c) == '\n')
                return line;
            line.push_back(traits::to_char_type(c));
            if (line.size() == MAX_LINE) {
                const traits::int_type following = buffer.sgetc();
                if (traits::eq_int_type(following, traits::eof()))
                    return line;
                if (traits::to_char_type(following) == '\n')
                    buffer.sbumpc();
                else
                    i_stopped = true;
                return line;
            }
        }
    }

private:
    std::ifstream& i_in;
    bool i_stopped = false;
};

bool is_blank(char p_c)
{
    return p_c == ' ' || p_c == '\t' || p_c == '\v' || p_c == '\f';
}

std::string trimmed(const std::string& p_text)
{
    std::size_t first = 0;
    std::size_t last = p_text.size();
    while (first < last && is_blank(p_text[first]))
        ++first;
    while (last > first && is_blank(p_text[last - 1]))
        --last;
    return p_text.substr(first, last - first);
}

int hex_digit(char p_c)
{
    if (p_c >= '0' && p_c <= '9')
        return p_c - '0';
    if (p_c >= 'a' && p_c <= 'f')
        return p_c - 'a' + 10;
    if (p_c >= 'A' && p_c <= 'F')
        return p_c - 'A' + 10;
    return -1;
}

// True when p_text is exactly p_digits hexadecimal digits (either letter case); their value goes
// to p_value.
bool parse_hex(const std::string& p_text, std::size_t p_digits, std::uint32_t& p_value)
{
    if (p_text.size() != p_digits)
        return false;
    std::uint32_t value = 0;
    for (char c : p_text) {
        const int digit = hex_digit(c);
        if (digit < 0)
            return false;
        value = value << 4 | static_cast<std::uint32_t>(digit);
    }
    p_value = value;
    return true;
}

// The color of a hex palette line: "rrggbb", optionally after a '#'.
bool parse_hex_color(const std::string& p_line, color& p_color)
{
    std::uint32_t value = 0;
    if (!parse_hex(p_line.starts_with('#') ? p_line.substr(1) : p_line, 6, value))
        return false;
    p_color = color(static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
                    static_cast<std::uint8_t>(value));
    return true;
}

// The color of a Paint.NET palette line: "AARRGGBB" (the alpha is not kept).
bool parse_paint_net_color(const std::string& p_line, color& p_color)
{
    std::uint32_t value = 0;
    if (!parse_hex(p_line, 8, value))
        return false;
    p_color = color(static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 8),
                    static_cast<std::uint8_t>(value));
    return true;
}

// The color of a GIMP palette line: three decimal components 0..255 separated by white space,
// then optionally white space and a name.
bool parse_gimp_color(const std::string& p_line, color& p_color)
{
    std::size_t pos = 0;
    int components[3] = {0, 0, 0};
    for (int& component : components) {
        while (pos < p_line.size() && is_blank(p_line[pos]))
            ++pos;
        const std::size_t start = pos;
        int value = 0;
        while (pos < p_line.size() && p_line[pos] >= '0' && p_line[pos] <= '9' && pos - start < 3) {
            value = value * 10 + (p_line[pos] - '0');
            ++pos;
        }
        if (pos == start || value > 255 || (pos < p_line.size() && !is_blank(p_line[pos])))
            return false;
        component = value;
    }
    p_color = color(static_cast<std::uint8_t>(components[0]), static_cast<std::uint8_t>(components[1]),
                    static_cast<std::uint8_t>(components[2]));
    return true;
}

// Reads the lines of a text palette from the start of the file. A line ends at a line feed, a
// carriage return, or both together; a UTF-8 byte order mark before the first line is skipped.
// Characters beyond MAX_LINE are dropped and the line is marked as too long.
class text_line_reader {
public:
    static constexpr std::size_t MAX_LINE = 4096;

    explicit text_line_reader(std::ifstream& p_in) : i_in(p_in)
    {
        std::uint8_t mark[3] = {0, 0, 0};
        const bool hasMark = read_at(p_in, 0, mark, sizeof(mark)) == sizeof(mark) && mark[0] == 0xEF &&
                             mark[1] == 0xBB && mark[2] == 0xBF;
        p_in.clear();
        p_in.seekg(hasMark ? 3 : 0, std::ios::beg);
    }

    // The next line without its end, or false at the end of the file.
    bool next(std::string& p_line)
    {
        using traits = std::char_traits<char>;
        std::streambuf& buffer = *i_in.rdbuf();
        p_line.clear();
        i_tooLong = false;
        traits::int_type c = buffer.sbumpc();
        if (traits::eq_int_type(c, traits::eof()))
            return false;
        ++i_number;
        for (; !traits::eq_int_type(c, traits::eof()); c = buffer.sbumpc()) {
            const char ch = traits::to_char_type(c);
            if (ch == '\n')
                break;
            if (ch == '\r') {
                if (traits::eq_int_type(buffer.sgetc(), traits::to_int_type('\n')))
                    buffer.sbumpc();
                break;
            }
            if (p_line.size() < MAX_LINE)
                p_line.push_back(ch);
            else
                i_tooLong = true;
        }
        return true;
    }

    // The first line that holds more than white space, trimmed; false when there is none.
    bool next_content(std::string& p_line)
    {
        while (next(p_line)) {
            p_line = trimmed(p_line);
            if (!p_line.empty())
                return true;
        }
        return false;
    }

    bool too_long() const { return i_tooLong; }
    int number() const { return i_number; }

private:
    std::ifstream& i_in;
    bool i_tooLong = false;
    int i_number = 0;
};

// The error for a line of a text palette that is not what the format allows there.
paletteloader::error bad_line(const std::string& p_format, const std::string& p_location,
                              const text_line_reader& p_lines, const std::string& p_line)
{
    const std::string shown = p_line.size() > 80 ? p_line.substr(0, 80) + "..." : p_line;
    // clang-format off
    return paletteloader::error(paletteloader::error::failed, "Bad color line in the " + p_format + ".",
                                p_location +
                                    "\tLine " + itos(p_lines.number()) + " is not a color" +
                                    (p_lines.too_long() ? " (longer than 4096 characters)" : "") + ":\n"
                                    "\t" + shown + "\n"
                                    "\tUnable to load the palette.\n");
    // clang-format on
}

int read_png_stream(spng_ctx*, void* p_user, void* p_dest, std::size_t p_length)
{
    auto& in = *static_cast<std::ifstream*>(p_user);
    in.read(static_cast<char*>(p_dest), static_cast<std::streamsize>(p_length));
    return static_cast<std::size_t>(in.gcount()) == p_length ? 0 : SPNG_IO_EOF;
}

}  // namespace

const palette& paletteloader::load_from(const std::string& p_fileName)
{
    std::ifstream inFile(p_fileName, std::ios::in | std::ios::binary);
    // clang-format off
    if (!inFile.is_open())
        throw error(error::open_failed, "Failed to open the file " + p_fileName + ".",
                    "paletteloader::load_from\n"
                    "\tFailed to open the input file.\n"
                    "\tFilename: " + p_fileName + "\n"
                    "\tUnable to load from this file.\n");
    // clang-format on

    // Each reader fills a black palette, so entries the file does not define are black even when
    // this loader was used before; a failed load leaves the earlier result as it was.
    const palette earlier = i_palette;
    i_palette = palette();
    try {
        std::uint8_t signature[IMAGE_SIGNATURE_BYTES] = {};
        const std::optional<bitmap::FileType> imageType =
            image_file_type(signature, read_at(inFile, 0, signature, sizeof signature));
        if (imageType == bitmap::bmp_file)
            load_from_bitmap(inFile);
        else if (is_jasc_pal_file(inFile))
            load_from_jasc_pal(inFile);
        else if (is_microsoft_pal_file(inFile))
            load_from_microsoft_pal(inFile);
        else if (is_adobe_color_table_file(inFile))
            load_from_adobe_color_table(inFile);
        // A file of the one byte 10 is read as a PCX palette too (16 entries of the end-of-file
        // value), as it always was.
        else if (imageType == bitmap::pcx_file || (file_size(inFile) == 1 && signature[0] == 10))
            load_from_pcx(inFile);
        else if (imageType == bitmap::png_file)
            load_from_png(inFile);
        else if (is_gimp_palette_file(inFile))
            load_from_gimp_palette(inFile);
        else if (is_paint_net_file(inFile))
            load_from_paint_net(inFile);
        else if (is_hex_file(inFile))
            load_from_hex(inFile);
        // clang-format off
        else
            throw error(error::failed, "Failed to determine the file type for " + p_fileName + ".",
                        "paletteloader::load_from\n"
                        "\tFailed to determine the file type.\n"
                        "\tFilename: " + p_fileName + "\n"
                        "\tUnable to load from this file.\n");
        // clang-format on
    } catch (const error&) {
        inFile.close();
        i_palette = earlier;
        throw;
    }
    inFile.close();
    return i_palette;
}

bool paletteloader::is_jasc_pal_file(std::ifstream& p_inFile)
{
    static const char SIGNATURE[] = "JASC-PAL\r\n";
    std::uint8_t bytes[10];
    return read_or_fill(p_inFile, 0, bytes, sizeof(bytes)) == sizeof(bytes) &&
           std::memcmp(bytes, SIGNATURE, sizeof(bytes)) == 0;
}

bool paletteloader::is_microsoft_pal_file(std::ifstream& p_inFile)
{
    std::uint8_t bytes[12];
    return read_or_fill(p_inFile, 0, bytes, sizeof(bytes)) == sizeof(bytes) && std::memcmp(bytes, "RIFF", 4) == 0 &&
           std::memcmp(bytes + 8, "PAL ", 4) == 0;
}

bool paletteloader::is_adobe_color_table_file(std::ifstream& p_inFile)
{
    return file_size(p_inFile) == 768;
}

bool paletteloader::is_gimp_palette_file(std::ifstream& p_inFile)
{
    text_line_reader lines(p_inFile);
    std::string line;
    return lines.next(line) && trimmed(line) == "GIMP Palette";
}

bool paletteloader::is_paint_net_file(std::ifstream& p_inFile)
{
    text_line_reader lines(p_inFile);
    std::string line;
    color ignored;
    return lines.next_content(line) && (line.starts_with(';') || parse_paint_net_color(line, ignored));
}

bool paletteloader::is_hex_file(std::ifstream& p_inFile)
{
    text_line_reader lines(p_inFile);
    std::string line;
    color ignored;
    return lines.next_content(line) && parse_hex_color(line, ignored);
}

void paletteloader::load_from_bitmap(std::ifstream& p_inFile)
{
    std::uint8_t headerBytes[BITMAPINFOHEADER_SIZE];
    read_or_fill(p_inFile, BITMAPFILEHEADER_SIZE, headerBytes, sizeof(headerBytes));
    const BITMAPINFOHEADER header = decode_info_header(headerBytes);

    // clang-format off
    if (header.biSize < 40)
        throw error(error::failed, "Unsupported bitmap.",
                    "paletteloader::load_from_bitmap\n"
                    "\tUnsupported bitmap.\n"
                    "\tImage header size isn't big enough to match a BITMAPINFOHEADER.  Must be at least 40.\n"
                    "\tHeader Size: " + itos(static_cast<int>(header.biSize)) + "\n"
                    "\tUnable to load the palette.\n");
    // clang-format on

    const int bitCount = header.biBitCount;
    // clang-format off
    if (!bitmap::valid_bits_per_pixel(bitCount))
        throw error(error::failed, "Bad bitmap bit color count.",
                    "paletteloader::load_from_bitmap\n"
                    "\tBitmap bit count (bits per pixel) is bad.\n"
                    "\tExpected either: 1, 4, 8, 16, 24, or 32.\n"
                    "\tBit Count: " + itos(bitCount) + "\n"
                    "\tUnable to load the palette.\n");
    // clang-format on

    // clang-format off
    if (bitCount > 8)
        throw error(error::failed, "Bitmap does not contain a palette.",
                    "paletteloader::load_from_bitmap\n"
                    "\tBitmap does not contain a palette.\n"
                    "\tBit count must be <= 8 for there to be a palette.\n"
                    "\tBit Count: " + itos(bitCount) + "\n"
                    "\tUnable to load the palette.\n");
    // clang-format on

    // Always 2^bits entries, whatever the colors-used field says.
    const std::size_t entries = std::size_t(1) << bitCount;
    std::uint8_t table[palette::NUM_ENTRIES * 4];
    read_or_fill(p_inFile, std::uint64_t(BITMAPFILEHEADER_SIZE) + header.biSize, table, entries * 4);
    for (int i = 0; i < palette::NUM_ENTRIES; ++i) {
        if (std::size_t(i) < entries)
            i_palette.i_colors[i] = color(table[i * 4 + 2], table[i * 4 + 1], table[i * 4 + 0]);
        else
            i_palette.i_colors[i] = color();
    }
}

void paletteloader::load_from_jasc_pal(std::ifstream& p_inFile)
{
    p_inFile.clear();
    p_inFile.seekg(0, std::ios::beg);
    jasc_line_reader lines(p_inFile);
    lines.next();  // signature
    lines.next();  // version, not examined
    const std::string countLine = lines.next();

    int count = 0;
    std::size_t pos = 0;
    if (!scan_int(countLine, pos, count))
        count = 0;
    if (count > palette::NUM_ENTRIES)
        count = palette::NUM_ENTRIES;

    // A component missing from a line keeps the value it had in the previous entry.
    int components[3] = {0, 0, 0};
    for (int i = 0; i < count; ++i) {
        const std::string line = lines.next();
        std::size_t at = 0;
        for (int& component : components)
            if (!scan_int(line, at, component))
                break;
        i_palette.i_colors[i] =
            color(clamp_component(components[0]), clamp_component(components[1]), clamp_component(components[2]));
    }
}

void paletteloader::load_from_microsoft_pal(std::ifstream& p_inFile)
{
    std::uint8_t field[2];
    read_or_fill(p_inFile, 20, field, sizeof(field));
    const int version = read_le16(field);
    // clang-format off
    if (version != 0x300)
        throw error(error::failed, "This Microsoft Palette version is unknown.",
                    "paletteloader::load_from_microsoft_pal\n"
                    "The version stated in this palette does not match the known version (0x300).\n"
                    "Version found: " + itosx(version) + "\n"
                    "Not going to continue loading due to version conflict.\n");
    // clang-format on

    read_or_fill(p_inFile, 22, field, sizeof(field));
    int count = read_le16(field);
    if (count > palette::NUM_ENTRIES)
        count = palette::NUM_ENTRIES;

    for (int i = 0; i < count; ++i) {
        std::uint8_t entry[4];
        read_or_fill(p_inFile, 24 + std::uint64_t(i) * 4, entry, sizeof(entry));
        i_palette.i_colors[i] = color(entry[0], entry[1], entry[2]);
    }
}

void paletteloader::load_from_adobe_color_table(std::ifstream& p_inFile)
{
    std::uint8_t table[palette::NUM_ENTRIES * 3];
    read_or_fill(p_inFile, 0, table, sizeof(table));
    for (int i = 0; i < palette::NUM_ENTRIES; ++i)
        i_palette.i_colors[i] = color(table[i * 3], table[i * 3 + 1], table[i * 3 + 2]);
}

void paletteloader::load_from_pcx(std::ifstream& p_inFile)
{
    // Bytes the file lacks read as 255, the end-of-file value taken as a byte.
    const std::uint8_t MISSING = 0xFF;
    const std::uint64_t size = file_size(p_inFile);
    std::uint8_t marker[1];
    if (size >= 769 && read_or_fill(p_inFile, size - 769, marker, 1, MISSING) == 1 && marker[0] == 12) {
        std::uint8_t table[palette::NUM_ENTRIES * 3];
        read_or_fill(p_inFile, size - 768, table, sizeof(table), MISSING);
        for (int i = 0; i < palette::NUM_ENTRIES; ++i)
            i_palette.i_colors[i] = color(table[i * 3], table[i * 3 + 1], table[i * 3 + 2]);
        return;
    }

    // No trailer: the 16-color map of the header.
    std::uint8_t headerMap[16 * 3];
    read_or_fill(p_inFile, 16, headerMap, sizeof(headerMap), MISSING);
    for (int i = 0; i < palette::NUM_ENTRIES; ++i) {
        if (i < 16)
            i_palette.i_colors[i] = color(headerMap[i * 3], headerMap[i * 3 + 1], headerMap[i * 3 + 2]);
        else
            i_palette.i_colors[i] = color();
    }
}

void paletteloader::load_from_png(std::ifstream& p_inFile)
{
    const std::string location = "paletteloader::load_from_png\n";
    spng_ctx* const png = spng_ctx_new(0);
    // clang-format off
    if (png == nullptr)
        throw error(error::failed, "Not enough memory to read the PNG file.",
                    location + "\tThe PNG reader could not be created.\n"
                               "\tUnable to load the palette.\n");
    // clang-format on
    spng_set_crc_action(png, SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
    spng_set_chunk_limits(png, std::size_t(1) << 24, std::size_t(1) << 26);
    p_inFile.clear();
    p_inFile.seekg(0, std::ios::beg);
    spng_set_png_stream(png, read_png_stream, &p_inFile);
    spng_plte entries{};
    const int code = spng_get_plte(png, &entries);
    spng_ctx_free(png);
    if (code != 0) {
        const bool missing = code == SPNG_ECHUNKAVAIL || code == SPNG_ENOPLTE;
        const std::string simple = missing                   ? "The PNG file has no palette."
                                   : code == SPNG_ESIGNATURE ? "Not a valid PNG file."
                                                             : "Damaged PNG file.";
        // clang-format off
        throw error(error::failed, simple,
                    location + "\t" + simple + "\n" +
                        (missing ? std::string() : "\tlibspng: " + std::string(spng_strerror(code)) + "\n") +
                        "\tUnable to load the palette.\n");
        // clang-format on
    }
    const int count = entries.n_entries < 256 ? static_cast<int>(entries.n_entries) : palette::NUM_ENTRIES;
    for (int i = 0; i < count; ++i)
        i_palette.i_colors[i] = color(entries.entries[i].red, entries.entries[i].green, entries.entries[i].blue);
}

void paletteloader::load_from_gimp_palette(std::ifstream& p_inFile)
{
    text_line_reader lines(p_inFile);
    std::string line;
    lines.next(line);  // "GIMP Palette"
    int count = 0;
    while (count < palette::NUM_ENTRIES && lines.next_content(line)) {
        if (line.starts_with('#') || line.starts_with("Name:") || line.starts_with("Columns:"))
            continue;
        if (lines.too_long() || !parse_gimp_color(line, i_palette.i_colors[count]))
            throw bad_line("GIMP palette", "paletteloader::load_from_gimp_palette\n", lines, line);
        ++count;
    }
}

void paletteloader::load_from_paint_net(std::ifstream& p_inFile)
{
    text_line_reader lines(p_inFile);
    std::string line;
    int count = 0;
    while (count < palette::NUM_ENTRIES && lines.next_content(line)) {
        if (line.starts_with(';'))
            continue;
        if (lines.too_long() || !parse_paint_net_color(line, i_palette.i_colors[count]))
            throw bad_line("Paint.NET palette", "paletteloader::load_from_paint_net\n", lines, line);
        ++count;
    }
}

void paletteloader::load_from_hex(std::ifstream& p_inFile)
{
    text_line_reader lines(p_inFile);
    std::string line;
    int count = 0;
    while (count < palette::NUM_ENTRIES && lines.next_content(line)) {
        if (lines.too_long() || !parse_hex_color(line, i_palette.i_colors[count]))
            throw bad_line("hex palette", "paletteloader::load_from_hex\n", lines, line);
        ++count;
    }
}

}  // namespace vendrix
