// The PNG reader and writer, on libspng.
//
// Reading: palette images keep their indices and palette (1 bit at 1, 2 and 4 bits at 4, 8 at 8
// bits per pixel); grayscale becomes indexed with a gray ramp (1 bit at 1, 2 and 4 bits at 4, 8
// and 16 bits at 8); RGB becomes 24-bit; anything with alpha or with a tRNS chunk that makes
// something transparent becomes 32-bit with the alpha in the fourth byte. 16-bit samples keep
// their high byte. Gamma, color profiles and text change no pixel.
// Writing: 1, 4 and 8 bits as palette PNGs with every entry, 16 and 24 bits as RGB, 32 bits as
// RGBA when the bitmap carries alpha, else as RGB.
#include <spng.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "bitmap.h"
#include "itos.h"
#include "pixelprogress.h"

namespace vendrix {

namespace {

// Ancillary chunks libspng keeps in memory (text, profiles, Exif) are refused beyond these sizes,
// so a small file cannot make the reader hold much memory for data it does not use.
constexpr std::size_t CHUNK_SIZE_LIMIT = std::size_t(1) << 24;
constexpr std::size_t CHUNK_CACHE_LIMIT = std::size_t(1) << 26;

// p_a * p_b into p_result; false when the product does not fit in 64 bits.
bool multiply_checked(std::uint64_t p_a, std::uint64_t p_b, std::uint64_t& p_result)
{
    return !__builtin_mul_overflow(p_a, p_b, &p_result);
}

// Owns one libspng context.
class png_context {
public:
    explicit png_context(int p_flags) : i_context(spng_ctx_new(p_flags)) {}
    png_context(const png_context&) = delete;
    png_context& operator=(const png_context&) = delete;
    ~png_context()
    {
        if (i_context != nullptr)
            spng_ctx_free(i_context);
    }
    spng_ctx* get() const { return i_context; }

private:
    spng_ctx* i_context;
};

int read_from_stream(spng_ctx*, void* p_user, void* p_dest, std::size_t p_length)
{
    auto& in = *static_cast<std::ifstream*>(p_user);
    in.read(static_cast<char*>(p_dest), static_cast<std::streamsize>(p_length));
    if (static_cast<std::size_t>(in.gcount()) != p_length)
        return in.eof() ? SPNG_IO_EOF : SPNG_IO_ERROR;
    return 0;
}

int write_to_stream(spng_ctx*, void* p_user, void* p_src, std::size_t p_length)
{
    auto& out = *static_cast<std::ostream*>(p_user);
    out.write(static_cast<const char*>(p_src), static_cast<std::streamsize>(p_length));
    return out ? 0 : SPNG_IO_ERROR;
}

// The simple message for a libspng error code met while reading.
const char* read_failure(int p_code)
{
    switch (p_code) {
    case SPNG_ESIGNATURE: return "Not a valid PNG file.";
    case SPNG_IO_EOF:
    case SPNG_EOF: return "PNG file ends early.";
    case SPNG_IO_ERROR:
    case SPNG_EIO: return "Failed to read the PNG file.";
    case SPNG_EWIDTH:
    case SPNG_EHEIGHT:
    case SPNG_EUSER_WIDTH:
    case SPNG_EUSER_HEIGHT: return "Bad PNG dimensions.";
    case SPNG_EBIT_DEPTH:
    case SPNG_ECOLOR_TYPE: return "Bad PNG bit depth or color type.";
    case SPNG_ECOMPRESSION_METHOD:
    case SPNG_EFILTER_METHOD:
    case SPNG_EINTERLACE_METHOD:
    case SPNG_EIHDR_SIZE:
    case SPNG_ENOIHDR: return "Bad PNG header.";
    case SPNG_ECHUNK_CRC: return "Bad PNG chunk checksum.";
    case SPNG_ENOPLTE: return "PNG palette missing.";
    case SPNG_EFILTER: return "Bad PNG row filter.";
    case SPNG_EZLIB:
    case SPNG_EIDAT_TOO_SHORT:
    case SPNG_EIDAT_STREAM: return "Bad PNG compressed data.";
    case SPNG_EMEM:
    case SPNG_EOVERFLOW: return "Failed to create the DIB section for the bitmap.";
    default: return "Damaged PNG file.";
    }
}

// How many rows libspng hands out for an image: one per image row, or, interlaced, one per row
// of each of the seven passes that holds pixels.
int decoded_rows(std::uint64_t p_width, std::uint64_t p_height, bool p_interlaced)
{
    if (!p_interlaced)
        return static_cast<int>(std::min<std::uint64_t>(p_height, INT_MAX));
    static constexpr std::uint64_t FIRST_COLUMN[7] = {0, 4, 0, 2, 0, 1, 0};
    static constexpr std::uint64_t FIRST_ROW[7] = {0, 0, 4, 0, 2, 0, 1};
    static constexpr std::uint64_t ROW_STEP[7] = {8, 8, 8, 4, 4, 2, 2};
    std::uint64_t rows = 0;
    for (int pass = 0; pass < 7; ++pass)
        if (p_width > FIRST_COLUMN[pass] && p_height > FIRST_ROW[pass])
            rows += (p_height - FIRST_ROW[pass] + ROW_STEP[pass] - 1) / ROW_STEP[pass];
    return static_cast<int>(std::min<std::uint64_t>(rows, INT_MAX));
}

// Where the pixels of a decoded row go, and how.
enum class row_layout { copy_bits, two_to_four, gray16, rgb, rgba };

// Writes one decoded row into memory row p_out of the bitmap.
void convert_row(row_layout p_layout, const std::uint8_t* p_in, std::uint8_t* p_out, int p_width, int p_bits)
{
    const std::size_t width = static_cast<std::size_t>(p_width);
    switch (p_layout) {
    case row_layout::copy_bits: {
        // PNG packs the leftmost pixel into the high bits, as the bitmap does; the bits past the
        // last pixel are cleared.
        const std::size_t usedBits = width * static_cast<std::size_t>(p_bits);
        const std::size_t bytes = (usedBits + 7) / 8;
        std::memcpy(p_out, p_in, bytes);
        if (usedBits % 8 != 0)
            p_out[bytes - 1] &= static_cast<std::uint8_t>(0xFF << (8 - usedBits % 8));
        break;
    }
    case row_layout::two_to_four:
        for (std::size_t x = 0; x < width; ++x) {
            const std::uint8_t value = (p_in[x / 4] >> (6 - 2 * (x % 4))) & 3;
            if (x % 2 == 0)
                p_out[x / 2] = static_cast<std::uint8_t>(value << 4);
            else
                p_out[x / 2] |= value;
        }
        break;
    case row_layout::gray16:
        for (std::size_t x = 0; x < width; ++x) {
            std::uint16_t sample;
            std::memcpy(&sample, p_in + 2 * x, 2);  // host byte order
            p_out[x] = static_cast<std::uint8_t>(sample >> 8);
        }
        break;
    case row_layout::rgb:
        for (std::size_t x = 0; x < width; ++x, p_in += 3, p_out += 3) {
            p_out[0] = p_in[2];
            p_out[1] = p_in[1];
            p_out[2] = p_in[0];
        }
        break;
    case row_layout::rgba:
        for (std::size_t x = 0; x < width; ++x, p_in += 4, p_out += 4) {
            p_out[0] = p_in[2];
            p_out[1] = p_in[1];
            p_out[2] = p_in[0];
            p_out[3] = p_in[3];
        }
        break;
    }
}

}  // namespace

void bitmap::create_load_png(std::ifstream& p_pngFile, const std::string& p_pngFileName,
                             progressmonitor* p_progressMonitor)
{
    const std::string location = "bitmap::create_load_png\n";
    const std::string nameLine = "\tFilename: " + p_pngFileName + "\n";
    const std::string consequence = "\tUnable to load or create this bitmap.\n";
    const error noStorage(
        error::failed, "Failed to create the DIB section for the bitmap.",
        location + "\tFailed to create the DIB section.\n" + nameLine + "\tUnable to create this bitmap.\n");
    // clang-format off
    auto failure = [&](int p_code) {
        return error(error::failed, read_failure(p_code),
                     location + "\t" + read_failure(p_code) + "\n" +
                         "\tlibspng: " + spng_strerror(p_code) + " (" + itos(p_code) + ")\n" + nameLine + consequence);
    };
    // clang-format on

    png_context context(0);
    spng_ctx* const png = context.get();
    if (png == nullptr)
        throw noStorage;
    // A damaged critical chunk fails the load; a damaged ancillary one is skipped.
    spng_set_crc_action(png, SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
    spng_set_chunk_limits(png, CHUNK_SIZE_LIMIT, CHUNK_CACHE_LIMIT);
    p_pngFile.clear();
    p_pngFile.seekg(0, std::ios::beg);
    spng_set_png_stream(png, read_from_stream, &p_pngFile);

    spng_ihdr header{};
    if (const int code = spng_get_ihdr(png, &header); code != 0)
        throw failure(code);

    spng_plte paletteChunk{};
    const bool indexed = header.color_type == SPNG_COLOR_TYPE_INDEXED;
    if (indexed) {
        const int code = spng_get_plte(png, &paletteChunk);
        if (code == SPNG_ECHUNKAVAIL)
            throw failure(SPNG_ENOPLTE);
        if (code != 0)
            throw failure(code);
    }
    spng_trns transparency{};
    bool transparent = false;
    if (const int code = spng_get_trns(png, &transparency); code == 0) {
        // A palette's tRNS whose entries are all opaque makes nothing transparent.
        transparent = !indexed;
        for (std::uint32_t i = 0; indexed && i < transparency.n_type3_entries; ++i)
            if (transparency.type3_alpha[i] != 255)
                transparent = true;
    } else if (code != SPNG_ECHUNKAVAIL) {
        throw failure(code);
    }

    const int depth = header.bit_depth;
    const bool withAlpha = transparent || header.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
                           header.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    int bits = 32;
    int format = SPNG_FMT_RGBA8;
    int flags = SPNG_DECODE_TRNS;
    row_layout layout = row_layout::rgba;
    if (!withAlpha && header.color_type == SPNG_COLOR_TYPE_TRUECOLOR) {
        bits = 24;
        format = SPNG_FMT_RGB8;
        flags = 0;
        layout = row_layout::rgb;
    } else if (!withAlpha) {
        // Palette or gray: the samples as stored.
        bits = depth == 1 ? 1 : depth <= 4 ? 4 : 8;
        format = SPNG_FMT_PNG;
        flags = 0;
        layout = depth == 2 ? row_layout::two_to_four : depth == 16 ? row_layout::gray16 : row_layout::copy_bits;
    }

    // The limits of every bitmap: at most 2^30 pixels and 2^30 bytes of pixel array.
    const std::uint64_t width = header.width;
    const std::uint64_t height = header.height;
    std::uint64_t pixels = 0;
    std::uint64_t arrayBytes = 0;
    if (!multiply_checked(width, height, pixels) || pixels > MAX_PIXEL_COUNT ||
        !multiply_checked(stride_for(static_cast<std::int64_t>(width), bits), height, arrayBytes) ||
        arrayBytes > MAX_PIXEL_ARRAY_BYTES)
        throw noStorage;

    if (const int code = spng_decode_image(png, nullptr, 0, format, flags | SPNG_DECODE_PROGRESSIVE); code != 0)
        throw failure(code);
    std::size_t imageBytes = 0;
    if (const int code = spng_decoded_image_size(png, format, &imageBytes); code != 0)
        throw failure(code);
    const std::size_t rowBytes = imageBytes / static_cast<std::size_t>(height);

    try {
        create(static_cast<int>(width), static_cast<int>(height), bits);
    } catch (const error&) {
        throw noStorage;
    }
    if (bits <= 8) {
        RGBQUAD* const table = rgbquad_palette();
        if (indexed) {
            const std::uint32_t entries = std::min<std::uint32_t>(paletteChunk.n_entries, 1u << bits);
            for (std::uint32_t i = 0; i < entries; ++i) {
                table[i].rgbRed = paletteChunk.entries[i].red;
                table[i].rgbGreen = paletteChunk.entries[i].green;
                table[i].rgbBlue = paletteChunk.entries[i].blue;
            }
        } else {
            const int levels = 1 << (depth < 8 ? depth : 8);
            for (int i = 0; i < levels; ++i) {
                const auto gray = static_cast<std::uint8_t>(i * 255 / (levels - 1));
                table[i].rgbRed = table[i].rgbGreen = table[i].rgbBlue = gray;
            }
        }
    }
    i_hasAlpha = bits == 32;

    // Interlaced images arrive pass by pass, so their rows are collected before conversion;
    // the rows of other images are converted as they come.
    const bool interlaced = header.interlace_method != SPNG_INTERLACE_NONE;
    // calloc: a large zeroed buffer costs no memory until rows arrive, so a short file that
    // claims a large interlaced image does not make the reader touch all of it.
    const std::size_t bufferBytes = interlaced ? imageBytes : rowBytes;
    const std::unique_ptr<std::uint8_t, void (*)(void*)> buffer(
        static_cast<std::uint8_t*>(std::calloc(bufferBytes == 0 ? 1 : bufferBytes, 1)), std::free);
    if (!buffer)
        throw noStorage;
    const std::size_t outStride = static_cast<std::size_t>(stride());
    const int rows = static_cast<int>(height);
    std::optional<pixelprogress> progress;
    if (p_progressMonitor != nullptr)
        progress.emplace(*p_progressMonitor, decoded_rows(width, height, interlaced));
    int code = 0;
    do {
        spng_row_info row{};
        code = spng_get_row_info(png, &row);
        if (code != 0)
            break;
        std::uint8_t* const in = interlaced ? buffer.get() + row.row_num * rowBytes : buffer.get();
        code = spng_decode_row(png, in, rowBytes);
        if ((code == 0 || code == SPNG_EOI) && !interlaced)
            convert_row(layout, in, i_pixelBytes + static_cast<std::size_t>(rows - 1 - int(row.row_num)) * outStride,
                        static_cast<int>(width), depth);
        if ((code == 0 || code == SPNG_EOI) && progress && !progress->pixel_done()) {
            destroy();
            return;
        }
    } while (code == 0);
    if (code != SPNG_EOI)
        throw failure(code);
    // The checksum of the last image data chunk is read with the chunks after it. A file that
    // ends after its image data (no IEND) still gives the complete image.
    code = spng_decode_chunks(png);
    if (code != 0 && code != SPNG_IO_EOF)
        throw failure(code);
    if (interlaced)
        for (int y = 0; y < rows; ++y)
            convert_row(layout, buffer.get() + static_cast<std::size_t>(y) * rowBytes,
                        i_pixelBytes + static_cast<std::size_t>(rows - 1 - y) * outStride, static_cast<int>(width),
                        depth);
}

bool bitmap::save_as_png(std::ostream& p_pngFile)
{
    png_context context(SPNG_CTX_ENCODER);
    spng_ctx* const png = context.get();
    if (png == nullptr)
        return false;
    spng_set_png_stream(png, write_to_stream, &p_pngFile);

    const int bits = bits_per_pixel();
    spng_set_option(png, SPNG_IMG_COMPRESSION_LEVEL, std::clamp(i_pngCompressionLevel, 0, 9));
    // Palette indices are no samples to predict: unfiltered rows come out smaller and take half
    // the time.
    if (bits <= 8)
        spng_set_option(png, SPNG_FILTER_CHOICE, SPNG_DISABLE_FILTERING);
    const int w = width();
    const int h = height();
    const bool rgba = bits == 32 && i_hasAlpha;
    spng_ihdr header{};
    header.width = static_cast<std::uint32_t>(w);
    header.height = static_cast<std::uint32_t>(h);
    header.bit_depth = static_cast<std::uint8_t>(bits <= 8 ? bits : 8);
    header.color_type = static_cast<std::uint8_t>(bits <= 8 ? SPNG_COLOR_TYPE_INDEXED
                                                  : rgba    ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA
                                                            : SPNG_COLOR_TYPE_TRUECOLOR);
    if (spng_set_ihdr(png, &header) != 0)
        return false;
    if (bits <= 8) {
        // Every entry is written, so indices and palette survive exactly.
        spng_plte table{};
        table.n_entries = static_cast<std::uint32_t>(palette_entries(bits));
        for (std::uint32_t i = 0; i < table.n_entries; ++i) {
            table.entries[i].red = rgbquad_palette()[i].rgbRed;
            table.entries[i].green = rgbquad_palette()[i].rgbGreen;
            table.entries[i].blue = rgbquad_palette()[i].rgbBlue;
        }
        if (spng_set_plte(png, &table) != 0)
            return false;
        if (i_transparentIndex >= 0 && static_cast<std::uint32_t>(i_transparentIndex) < table.n_entries) {
            spng_trns alpha{};
            alpha.n_type3_entries = static_cast<std::uint32_t>(i_transparentIndex) + 1;
            std::memset(alpha.type3_alpha, 255, sizeof alpha.type3_alpha);
            alpha.type3_alpha[i_transparentIndex] = 0;
            if (spng_set_trns(png, &alpha) != 0)
                return false;
        }
    }

    if (spng_encode_image(png, nullptr, 0, SPNG_FMT_PNG, SPNG_ENCODE_PROGRESSIVE | SPNG_ENCODE_FINALIZE) != 0)
        return false;
    const std::size_t width = static_cast<std::size_t>(w);
    const std::size_t rowBytes = bits <= 8 ? (width * static_cast<std::size_t>(bits) + 7) / 8 : width * (rgba ? 4 : 3);
    std::vector<std::uint8_t> row(rowBytes);
    const std::size_t inStride = static_cast<std::size_t>(stride());
    int code = 0;
    for (int y = 0; y < h && code == 0; ++y) {
        const std::uint8_t* in = i_pixelBytes + static_cast<std::size_t>(h - 1 - y) * inStride;
        std::uint8_t* out = row.data();
        switch (bits) {
        case 16:
            for (std::size_t x = 0; x < width; ++x, out += 3) {
                const unsigned word = unsigned(in[2 * x]) | (unsigned(in[2 * x + 1]) << 8);
                out[0] = static_cast<std::uint8_t>(((word >> 10) & 31) << 3);
                out[1] = static_cast<std::uint8_t>(((word >> 5) & 31) << 3);
                out[2] = static_cast<std::uint8_t>((word & 31) << 3);
            }
            break;
        case 24:
        case 32: {
            const std::size_t step = bits / 8;
            for (std::size_t x = 0; x < width; ++x, in += step) {
                *out++ = in[2];
                *out++ = in[1];
                *out++ = in[0];
                if (rgba)
                    *out++ = in[3];
            }
            break;
        }
        default: std::memcpy(out, in, rowBytes); break;
        }
        code = spng_encode_row(png, row.data(), rowBytes);
    }
    return code == SPNG_EOI && p_pngFile.good();
}

}  // namespace vendrix
