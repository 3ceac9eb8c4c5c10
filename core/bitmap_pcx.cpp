// The PCX (version 5, run-length encoded) reader and writer.
//
// Eight bits per plane: one byte per pixel and plane (1 to 4 planes give 8, 16, 24 or 32 bits).
// Fewer bits per plane (1, 2 or 4, up to 8 bits per pixel in all): packed bit planes whose values
// are combined into palette indices, plane 0 in the lowest bits. 1- and 4-bit images take their
// palette from the header's 16-color map; 8-bit images from the 769-byte trailer.
#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "bitmap.h"
#include "byte_order.h"
#include "file_reading.h"
#include "itos.h"
#include "pixelprogress.h"

namespace vendrix {

namespace {

constexpr std::size_t PCX_HEADER_SIZE = 128;
constexpr std::size_t PCX_TRAILER_SIZE = 769;
constexpr std::uint8_t PCX_TRAILER_MARKER = 12;

// Byte of a pixel that plane k of an 8-bit-per-plane file maps to, by number of planes.
constexpr int PLANE_BYTE[5][4] = {
    {0, 0, 0, 0}, {0, 0, 0, 0}, {1, 0, 0, 0}, {2, 1, 0, 0}, {2, 1, 0, 3},
};

// Hands out the run-length decoded bytes of the image data; once the data runs out,
// exhausted() turns true and decoding stops (the remaining pixels stay zero).
class run_length_reader {
public:
    explicit run_length_reader(const std::vector<std::uint8_t>& p_data) : i_data(p_data) {}

    bool next(std::uint8_t& p_value)
    {
        // A marker with a count of 0 is an empty run: read on.
        while (i_count == 0) {
            if (i_position >= i_data.size())
                return false;
            const std::uint8_t byte = i_data[i_position++];
            if ((byte & 0xC0) == 0xC0) {
                if (i_position >= i_data.size())
                    return false;
                i_count = byte & 0x3F;
                i_value = i_data[i_position++];
            } else {
                i_count = 1;
                i_value = byte;
            }
        }
        --i_count;
        p_value = i_value;
        return true;
    }

private:
    const std::vector<std::uint8_t>& i_data;
    std::size_t i_position = 0;
    int i_count = 0;
    std::uint8_t i_value = 0;
};

void set_rgbquad_from_rgb(RGBQUAD& p_entry, const std::uint8_t* p_rgb)
{
    p_entry.rgbRed = p_rgb[0];
    p_entry.rgbGreen = p_rgb[1];
    p_entry.rgbBlue = p_rgb[2];
    p_entry.rgbReserved = 0;
}

// Appends one plane of one line, run-length encoded with runs of at most 63.
void encode_line(const std::uint8_t* p_line, std::size_t p_length, std::vector<std::uint8_t>& p_out)
{
    std::size_t x = 0;
    while (x < p_length) {
        const std::uint8_t value = p_line[x];
        std::size_t run = 1;
        while (x + run < p_length && p_line[x + run] == value && run < 63)
            ++run;
        if (run > 1 || (value & 0xC0) == 0xC0) {
            p_out.push_back(static_cast<std::uint8_t>(0xC0 | run));
            p_out.push_back(value);
        } else {
            p_out.push_back(value);
        }
        x += run;
    }
}

std::uint16_t dpi_from_pels_per_meter(std::int32_t p_pelsPerMeter)
{
    const double dpi = p_pelsPerMeter * 0.0254;
    if (dpi <= 0.0)
        return 0;
    if (dpi >= 65535.0)
        return 65535;
    return static_cast<std::uint16_t>(dpi);
}

}  // namespace

void bitmap::create_load_pcx(std::ifstream& p_pcxFile, const std::string& p_pcxFileName,
                             progressmonitor* p_progressMonitor)
{
    const std::string location = "bitmap::create_load_pcx\n";
    const std::string nameLine = "\tFilename: " + p_pcxFileName + "\n";
    const std::string consequence = "\tUnable to create or load this bitmap.\n";

    std::uint8_t header[PCX_HEADER_SIZE] = {};
    read_at(p_pcxFile, 0, header, sizeof header);
    const unsigned manufacturer = header[0];
    const unsigned version = header[1];
    const unsigned encoding = header[2];
    const int bitsPerPlane = header[3];
    const int planes = header[65];
    // clang-format off
    if (manufacturer != 10)
        throw error(error::failed, "This is not a valid PCX file.",
                    location + "\tThis is not a valid PCX file.\n" + nameLine + "\tManufacturer code is incorrect.\n" +
                        "\tExpected 10, got " + itos(static_cast<int>(manufacturer)) + " instead.\n" + consequence);
    // clang-format on
    // "Know how to load" is part of the message text, kept word for word.
    // clang-format off
    if (version != 5)
        throw error(error::failed, "Unknown PCX version.",
                    location + "\tUnknown PCX version.\n" + nameLine + "\tKnow how to load version 5.\n" +
                        "\tVersion found: " + itos(static_cast<int>(version)) + "\n" + consequence);
    if (encoding != 1)
        throw error(error::failed, "Unknown PCX encoding.",
                    location + "\tUnknown PCX encoding.\n" + nameLine + "\tExpected an encoding value of 1.\n" +
                        "\tEncoding value found: " + itos(static_cast<int>(encoding)) + "\n" + consequence);
    // clang-format on

    const int width = int(read_le16(header + 8)) - int(read_le16(header + 4)) + 1;
    const int height = int(read_le16(header + 10)) - int(read_le16(header + 6)) + 1;
    const int bitsPerPixel = planes * bitsPerPlane;
    const int bytesPerLine = read_le16(header + 66);

    create(width, height, bitsPerPixel);

    const bool bytePlanes = bitsPerPlane == 8 && planes >= 1 && planes <= 4;
    const bool bitPlanes = (bitsPerPlane == 1 || bitsPerPlane == 2 || bitsPerPlane == 4) && bitsPerPixel <= 8;
    if (!bytePlanes && !bitPlanes) {
        destroy();
        // clang-format off
        throw error(error::failed, "Unsupported PCX color format.",
                    location + "\tUnsupported PCX color format.\n" + nameLine +
                        "\tBits per plane: " + itos(bitsPerPlane) + "\n" + "\tPlanes: " + itos(planes) + "\n" +
                        consequence);
        // clang-format on
    }

    i_bitmapInfo->biXPelsPerMeter = static_cast<std::int32_t>(read_le16(header + 12) * 39.37);
    i_bitmapInfo->biYPelsPerMeter = static_cast<std::int32_t>(read_le16(header + 14) * 39.37);

    const std::uint64_t size = file_size(p_pcxFile);
    std::vector<std::uint8_t> data(size > PCX_HEADER_SIZE ? static_cast<std::size_t>(size - PCX_HEADER_SIZE) : 0);
    data.resize(read_at(p_pcxFile, PCX_HEADER_SIZE, data.data(), data.size()));
    run_length_reader reader(data);

    const std::size_t rowStride = static_cast<std::size_t>(stride());
    std::optional<pixelprogress> progress;
    if (p_progressMonitor != nullptr)
        progress.emplace(*p_progressMonitor, height);
    // After each decoded line: false, with the bitmap destroyed, when the monitor asked to stop.
    const auto line_done = [&] {
        if (!progress || progress->pixel_done())
            return true;
        destroy();
        return false;
    };
    bool more = true;
    if (bytePlanes) {
        const int positions = std::max(bytesPerLine, width);
        for (int line = 0; line < height && more; ++line) {
            std::uint8_t* row = i_pixelBytes + static_cast<std::size_t>(height - 1 - line) * rowStride;
            for (int plane = 0; plane < planes && more; ++plane) {
                const int byteOffset = PLANE_BYTE[planes][plane];
                for (int x = 0; x < positions; ++x) {
                    std::uint8_t value;
                    if (!reader.next(value)) {
                        more = false;
                        break;
                    }
                    if (x < width)
                        row[static_cast<std::size_t>(x) * planes + byteOffset] = value;
                }
            }
            if (!line_done())
                return;
        }
    } else {
        // Packed bit planes: decode each plane of a line, then combine the planes per pixel.
        const int packedBytes = static_cast<int>((static_cast<std::int64_t>(width) * bitsPerPlane + 7) / 8);
        const int positions = std::max(bytesPerLine, packedBytes);
        const unsigned mask = (1u << bitsPerPlane) - 1;
        std::vector<std::uint8_t> planeLine(static_cast<std::size_t>(positions));
        std::vector<std::uint8_t> indices(static_cast<std::size_t>(width));
        for (int line = 0; line < height && more; ++line) {
            std::fill(indices.begin(), indices.end(), 0);
            for (int plane = 0; plane < planes && more; ++plane) {
                std::fill(planeLine.begin(), planeLine.end(), 0);
                for (int x = 0; x < positions; ++x) {
                    if (!reader.next(planeLine[static_cast<std::size_t>(x)])) {
                        more = false;
                        break;
                    }
                }
                for (int x = 0; x < width; ++x) {
                    const std::size_t bit = static_cast<std::size_t>(x) * bitsPerPlane;
                    const unsigned value = (planeLine[bit / 8] >> (8 - bitsPerPlane - bit % 8)) & mask;
                    indices[static_cast<std::size_t>(x)] |= static_cast<std::uint8_t>(value << (plane * bitsPerPlane));
                }
            }
            std::uint8_t* row = i_pixelBytes + static_cast<std::size_t>(height - 1 - line) * rowStride;
            for (int x = 0; x < width; ++x) {
                const std::size_t bit = static_cast<std::size_t>(x) * bitsPerPixel;
                const unsigned shift = 8 - bitsPerPixel - bit % 8;
                row[bit / 8] |= static_cast<std::uint8_t>(indices[static_cast<std::size_t>(x)] << shift);
            }
            if (!line_done())
                return;
        }
    }

    RGBQUAD* colors = rgbquad_palette();
    if (bitsPerPixel == 8) {
        std::uint8_t trailer[PCX_TRAILER_SIZE] = {};
        if (size >= PCX_TRAILER_SIZE && read_at(p_pcxFile, size - PCX_TRAILER_SIZE, trailer, sizeof trailer) >= 1 &&
            trailer[0] == PCX_TRAILER_MARKER) {
            for (int i = 0; i < 256; ++i)
                set_rgbquad_from_rgb(colors[i], trailer + 1 + 3 * i);
        }
    } else if (bitsPerPixel == 4) {
        for (int i = 0; i < 16; ++i)
            set_rgbquad_from_rgb(colors[i], header + 16 + 3 * i);
    } else if (bitsPerPixel == 1) {
        // Many writers leave the map empty for monochrome files: show those as black and white.
        if (std::memcmp(header + 16, header + 19, 3) == 0) {
            colors[0] = RGBQUAD{0, 0, 0, 0};
            colors[1] = RGBQUAD{255, 255, 255, 0};
        } else {
            set_rgbquad_from_rgb(colors[0], header + 16);
            set_rgbquad_from_rgb(colors[1], header + 19);
        }
    }
}

void bitmap::save_as_pcx(std::ostream& p_pcxFile)
{
    const int bits = bits_per_pixel();
    const int w = width();
    const int h = height();
    const int bitsPerPlane = bits > 8 ? 8 : bits;
    const int planes = bits > 8 ? bits / 8 : 1;
    int bytesPerLine = static_cast<int>((static_cast<std::int64_t>(w) * bitsPerPlane + 7) / 8);
    bytesPerLine += bytesPerLine % 2;
    // The header holds 16-bit fields; a larger image would be written as a corrupt file.
    // clang-format off
    if (w - 1 > 0xFFFF || h - 1 > 0xFFFF || bytesPerLine > 0xFFFF)
        throw error(error::failed, "The image is too large to save as PCX.",
                    "bitmap::save_as_pcx\n"
                    "\tThe image is too large for the PCX format.\n"
                    "\tWidth: " + itos(w) + "\n"
                    "\tHeight: " + itos(h) + "\n"
                    "\tUnable to save this bitmap.\n");
    // clang-format on

    std::uint8_t header[PCX_HEADER_SIZE] = {};
    header[0] = 10;
    header[1] = 5;
    header[2] = 1;
    header[3] = static_cast<std::uint8_t>(bitsPerPlane);
    write_le16(header + 8, static_cast<std::uint16_t>(w - 1));
    write_le16(header + 10, static_cast<std::uint16_t>(h - 1));
    write_le16(header + 12, dpi_from_pels_per_meter(i_bitmapInfo->biXPelsPerMeter));
    write_le16(header + 14, dpi_from_pels_per_meter(i_bitmapInfo->biYPelsPerMeter));
    if (bits == 1 || bits == 4) {
        const RGBQUAD* colors = rgbquad_palette();
        for (int i = 0; i < (1 << bits); ++i) {
            header[16 + 3 * i] = colors[i].rgbRed;
            header[17 + 3 * i] = colors[i].rgbGreen;
            header[18 + 3 * i] = colors[i].rgbBlue;
        }
    }
    header[65] = static_cast<std::uint8_t>(planes);
    write_le16(header + 66, static_cast<std::uint16_t>(bytesPerLine));
    write_le16(header + 68, 1);
    p_pcxFile.write(reinterpret_cast<const char*>(header), sizeof header);

    const std::size_t rowStride = static_cast<std::size_t>(stride());
    std::vector<std::uint8_t> planeLine(static_cast<std::size_t>(bytesPerLine));
    std::vector<std::uint8_t> encoded;
    encoded.reserve(static_cast<std::size_t>(bytesPerLine) * planes * 2 + 64);
    for (int line = 0; line < h; ++line) {
        const std::uint8_t* row = i_pixelBytes + static_cast<std::size_t>(h - 1 - line) * rowStride;
        encoded.clear();
        for (int plane = 0; plane < planes; ++plane) {
            const std::uint8_t* lineBytes = row;
            if (planes > 1) {
                // One byte of each pixel; the even-width pad is zero.
                const int byteOffset = PLANE_BYTE[planes][plane];
                std::fill(planeLine.begin(), planeLine.end(), 0);
                for (int x = 0; x < w; ++x)
                    planeLine[static_cast<std::size_t>(x)] = row[static_cast<std::size_t>(x) * planes + byteOffset];
                lineBytes = planeLine.data();
            }
            // At one plane the pad is the row's next byte, which lies inside the padded row.
            encode_line(lineBytes, static_cast<std::size_t>(bytesPerLine), encoded);
        }
        p_pcxFile.write(reinterpret_cast<const char*>(encoded.data()), static_cast<std::streamsize>(encoded.size()));
    }

    if (bits == 8) {
        std::uint8_t trailer[PCX_TRAILER_SIZE];
        trailer[0] = PCX_TRAILER_MARKER;
        const RGBQUAD* colors = rgbquad_palette();
        for (int i = 0; i < 256; ++i) {
            trailer[1 + 3 * i] = colors[i].rgbRed;
            trailer[2 + 3 * i] = colors[i].rgbGreen;
            trailer[3 + 3 * i] = colors[i].rgbBlue;
        }
        p_pcxFile.write(reinterpret_cast<const char*>(trailer), sizeof trailer);
    }
}

}  // namespace vendrix
