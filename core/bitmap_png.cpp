// The PNG reader and writer: libspng checks the chunks, libdeflate inflates and compresses the
// image data.
//
// Reading: palette images keep their indices and palette (1 bit at 1, 2 and 4 bits at 4, 8 at 8
// bits per pixel); grayscale becomes indexed with a gray ramp (1 bit at 1, 2 and 4 bits at 4, 8
// and 16 bits at 8); RGB becomes 24-bit; anything with alpha or with a tRNS chunk that makes
// something transparent becomes 32-bit with the alpha in the fourth byte. 16-bit samples keep
// their high byte. Gamma, color profiles and text change no pixel.
// The fast reader lets libspng read the chunks before the image data, inflates all image data in
// one call into a buffer of the size the header gives, and undoes the row filters itself; a
// second libspng context checks the chunks after the image data. Whatever it does not take whole
// (damaged data, data past the end of the stream, an index beyond the palette where alpha is
// made) goes to the libspng reader from the start, so that every file gives the pixels and the
// message it gave before.
// Writing: 1, 4 and 8 bits as palette PNGs with every entry, unfiltered, 16 and 24 bits as RGB, 32
// bits as RGBA when the bitmap carries alpha, else as RGB, each row with the filter whose bytes
// are smallest; the image data is one zlib stream made by libdeflate.
#include <libdeflate.h>
#include <spng.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "bigpages.h"
#include "bitmap.h"
#include "file_reading.h"
#include "itos.h"
#include "pixelprogress.h"
#include "png_deflate.h"
#include "png_filters.h"
#include "png_reading.h"
#include "sidethread.h"

namespace vendrix {

png_reader g_pngReader = png_reader::fast_first;
std::atomic<int> g_pngFastLoads{0};

namespace {

// Ancillary chunks libspng keeps in memory (text, profiles, Exif) are refused beyond these sizes,
// so a small file cannot make the reader hold much memory for data it does not use.
constexpr std::size_t CHUNK_SIZE_LIMIT = std::size_t(1) << 24;
constexpr std::size_t CHUNK_CACHE_LIMIT = std::size_t(1) << 26;
// Images with at least this much image data have their rows undone on two threads.
constexpr std::uint64_t TWO_THREADS_FROM = std::uint64_t(1) << 20;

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
    case row_layout::rgb: {
        std::size_t x = 0;
#if defined(__SSE2__)
        // Five pixels at a time: each pixel's first byte from two bytes on, its third from two
        // bytes back. Sixteen bytes are read and written for fifteen, so the last pixels of the row
        // go one at a time.
        const __m128i middle = _mm_setr_epi8(0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0);
        const __m128i first = _mm_setr_epi8(-1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, 0);
        const __m128i third = _mm_setr_epi8(0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0, 0, -1, 0);
        for (; x + 6 <= width; x += 5, p_in += 15, p_out += 15) {
            const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_in));
            // The sixteenth byte is the next pixel's, written in the next step.
            _mm_storeu_si128(
                reinterpret_cast<__m128i*>(p_out),
                _mm_or_si128(_mm_or_si128(_mm_and_si128(in, middle), _mm_and_si128(_mm_srli_si128(in, 2), first)),
                             _mm_and_si128(_mm_slli_si128(in, 2), third)));
        }
#endif
        for (; x < width; ++x, p_in += 3, p_out += 3) {
            p_out[0] = p_in[2];
            p_out[1] = p_in[1];
            p_out[2] = p_in[0];
        }
        break;
    }
    case row_layout::rgba: {
        std::size_t x = 0;
#if defined(__SSE2__)
        // Four pixels at a time: the first and third bytes of each swap places.
        const __m128i kept = _mm_set1_epi32(static_cast<int>(0xFF00FF00u));
        const __m128i low = _mm_set1_epi32(0xFF);
        for (; x + 4 <= width; x += 4, p_in += 16, p_out += 16) {
            const __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p_in));
            _mm_storeu_si128(
                reinterpret_cast<__m128i*>(p_out),
                _mm_or_si128(_mm_or_si128(_mm_and_si128(in, kept), _mm_and_si128(_mm_srli_epi32(in, 16), low)),
                             _mm_slli_epi32(_mm_and_si128(in, low), 16)));
        }
#endif
        for (; x < width; ++x, p_in += 4, p_out += 4) {
            p_out[0] = p_in[2];
            p_out[1] = p_in[1];
            p_out[2] = p_in[0];
            p_out[3] = p_in[3];
        }
        break;
    }
    }
}

// What a PNG becomes: the bitmap's depth, libspng's output format and flags for it, and how each
// decoded row is written into the bitmap.
struct png_target {
    int bits;
    int format;
    int flags;
    row_layout layout;
};

png_target target_for(const spng_ihdr& p_header, bool p_transparent)
{
    const int depth = p_header.bit_depth;
    const bool withAlpha = p_transparent || p_header.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ||
                           p_header.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    if (withAlpha)
        return {32, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS, row_layout::rgba};
    if (p_header.color_type == SPNG_COLOR_TYPE_TRUECOLOR)
        return {24, SPNG_FMT_RGB8, 0, row_layout::rgb};
    // Palette or gray: the samples as stored.
    return {depth == 1   ? 1
            : depth <= 4 ? 4
                         : 8,
            SPNG_FMT_PNG, 0,
            depth == 2    ? row_layout::two_to_four
            : depth == 16 ? row_layout::gray16
                          : row_layout::copy_bits};
}

// The chunks before the image data as libspng gives them; a libspng error code when they fail.
struct png_front {
    spng_ihdr header{};
    spng_plte palette{};
    spng_trns transparency{};
    bool indexed = false;
    bool transparent = false;
};

int read_front(spng_ctx* p_png, png_front& p_front)
{
    if (const int code = spng_get_ihdr(p_png, &p_front.header); code != 0)
        return code;
    p_front.indexed = p_front.header.color_type == SPNG_COLOR_TYPE_INDEXED;
    if (p_front.indexed) {
        const int code = spng_get_plte(p_png, &p_front.palette);
        if (code == SPNG_ECHUNKAVAIL)
            return SPNG_ENOPLTE;
        if (code != 0)
            return code;
    }
    if (const int code = spng_get_trns(p_png, &p_front.transparency); code == 0) {
        // A palette's tRNS whose entries are all opaque makes nothing transparent.
        p_front.transparent = !p_front.indexed;
        for (std::uint32_t i = 0; p_front.indexed && i < p_front.transparency.n_type3_entries; ++i)
            if (p_front.transparency.type3_alpha[i] != 255)
                p_front.transparent = true;
    } else if (code != SPNG_ECHUNKAVAIL) {
        return code;
    }
    return 0;
}

// True when a bitmap of this size and depth stays within the limits of every bitmap: at most 2^30
// pixels and 2^30 bytes of pixel array.
bool within_bitmap_limits(std::uint64_t p_width, std::uint64_t p_height, int p_bits)
{
    std::uint64_t pixels = 0;
    std::uint64_t arrayBytes = 0;
    return multiply_checked(p_width, p_height, pixels) && pixels <= MAX_PIXEL_COUNT &&
           multiply_checked(bitmap::stride_for(static_cast<std::int64_t>(p_width), p_bits), p_height, arrayBytes) &&
           arrayBytes <= MAX_PIXEL_ARRAY_BYTES;
}

// Creates p_bitmap for the image and fills its color table: the palette's entries (as many as
// the depth holds) or a gray ramp.
void create_for(bitmap& p_bitmap, const png_front& p_front, const png_target& p_target)
{
    p_bitmap.create(static_cast<int>(p_front.header.width), static_cast<int>(p_front.header.height), p_target.bits);
    const int depth = p_front.header.bit_depth;
    if (p_target.bits <= 8) {
        RGBQUAD* const table = p_bitmap.rgbquad_palette();
        if (p_front.indexed) {
            const std::uint32_t entries = std::min<std::uint32_t>(p_front.palette.n_entries, 1u << p_target.bits);
            for (std::uint32_t i = 0; i < entries; ++i) {
                table[i].rgbRed = p_front.palette.entries[i].red;
                table[i].rgbGreen = p_front.palette.entries[i].green;
                table[i].rgbBlue = p_front.palette.entries[i].blue;
            }
        } else {
            const int levels = 1 << (depth < 8 ? depth : 8);
            for (int i = 0; i < levels; ++i) {
                const auto gray = static_cast<std::uint8_t>(i * 255 / (levels - 1));
                table[i].rgbRed = table[i].rgbGreen = table[i].rgbBlue = gray;
            }
        }
    }
    p_bitmap.set_has_alpha(p_target.bits == 32);
}

// The messages of a failed load.
struct load_errors {
    std::string location = "bitmap::create_load_png\n";
    std::string nameLine;
    std::string consequence = "\tUnable to load or create this bitmap.\n";

    explicit load_errors(const std::string& p_fileName) : nameLine("\tFilename: " + p_fileName + "\n") {}

    bitmap::error no_storage() const
    {
        return bitmap::error(
            bitmap::error::failed, "Failed to create the DIB section for the bitmap.",
            location + "\tFailed to create the DIB section.\n" + nameLine + "\tUnable to create this bitmap.\n");
    }
    // clang-format off
    bitmap::error failure(int p_code) const
    {
        return bitmap::error(bitmap::error::failed, read_failure(p_code),
                             location + "\t" + read_failure(p_code) + "\n" +
                                 "\tlibspng: " + spng_strerror(p_code) + " (" + itos(p_code) + ")\n" + nameLine + consequence);
    }
    // clang-format on
};

void start_reading(spng_ctx* p_png, std::ifstream& p_file)
{
    // A damaged critical chunk fails the load; a damaged ancillary one is skipped.
    spng_set_crc_action(p_png, SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
    spng_set_chunk_limits(p_png, CHUNK_SIZE_LIMIT, CHUNK_CACHE_LIMIT);
    p_file.clear();
    p_file.seekg(0, std::ios::beg);
    spng_set_png_stream(p_png, read_from_stream, &p_file);
}

// The libspng reader: the image row by row through libspng and zlib.
void load_png_libspng(bitmap& p_bitmap, std::ifstream& p_file, const std::string& p_fileName,
                      progressmonitor* p_progressMonitor)
{
    const load_errors errors(p_fileName);
    png_context context(0);
    spng_ctx* const png = context.get();
    if (png == nullptr)
        throw errors.no_storage();
    start_reading(png, p_file);
    png_front front;
    if (const int code = read_front(png, front); code != 0)
        throw errors.failure(code);
    const png_target target = target_for(front.header, front.transparent);
    const std::uint64_t width = front.header.width;
    const std::uint64_t height = front.header.height;
    if (!within_bitmap_limits(width, height, target.bits))
        throw errors.no_storage();

    if (const int code = spng_decode_image(png, nullptr, 0, target.format, target.flags | SPNG_DECODE_PROGRESSIVE);
        code != 0)
        throw errors.failure(code);
    std::size_t imageBytes = 0;
    if (const int code = spng_decoded_image_size(png, target.format, &imageBytes); code != 0)
        throw errors.failure(code);
    const std::size_t rowBytes = imageBytes / static_cast<std::size_t>(height);

    try {
        create_for(p_bitmap, front, target);
    } catch (const bitmap::error&) {
        throw errors.no_storage();
    }

    // Interlaced images arrive pass by pass, so their rows are collected before conversion;
    // the rows of other images are converted as they come.
    const bool interlaced = front.header.interlace_method != SPNG_INTERLACE_NONE;
    // calloc: a large zeroed buffer costs no memory until rows arrive, so a short file that
    // claims a large interlaced image does not make the reader touch all of it.
    const std::size_t bufferBytes = interlaced ? imageBytes : rowBytes;
    const std::unique_ptr<std::uint8_t, void (*)(void*)> buffer(
        static_cast<std::uint8_t*>(std::calloc(bufferBytes == 0 ? 1 : bufferBytes, 1)), std::free);
    if (!buffer)
        throw errors.no_storage();
    const int depth = front.header.bit_depth;
    std::uint8_t* const pixels = p_bitmap.pixel_bytes();
    const std::size_t outStride = static_cast<std::size_t>(p_bitmap.stride());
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
            convert_row(target.layout, in, pixels + static_cast<std::size_t>(rows - 1 - int(row.row_num)) * outStride,
                        static_cast<int>(width), depth);
        if ((code == 0 || code == SPNG_EOI) && progress && !progress->pixel_done()) {
            p_bitmap.destroy();
            return;
        }
    } while (code == 0);
    if (code != SPNG_EOI)
        throw errors.failure(code);
    // The checksum of the last image data chunk is read with the chunks after it. A file that
    // ends after its image data (no IEND) still gives the complete image.
    code = spng_decode_chunks(png);
    if (code != 0 && code != SPNG_IO_EOF)
        throw errors.failure(code);
    if (interlaced)
        for (int y = 0; y < rows; ++y)
            convert_row(target.layout, buffer.get() + static_cast<std::size_t>(y) * rowBytes,
                        pixels + static_cast<std::size_t>(rows - 1 - y) * outStride, static_cast<int>(width), depth);
}

std::uint32_t big_endian_32(const std::uint8_t* p_bytes)
{
    return std::uint32_t(p_bytes[0]) << 24 | std::uint32_t(p_bytes[1]) << 16 | std::uint32_t(p_bytes[2]) << 8 |
           p_bytes[3];
}

void append_big_endian_32(std::vector<std::uint8_t>& p_out, std::uint32_t p_value)
{
    for (int shift = 24; shift >= 0; shift -= 8)
        p_out.push_back(static_cast<std::uint8_t>(p_value >> shift));
}

// One chunk: length, type, data, and the CRC of type and data.
void append_chunk(std::vector<std::uint8_t>& p_out, const char* p_type, const std::uint8_t* p_data, std::size_t p_size)
{
    append_big_endian_32(p_out, static_cast<std::uint32_t>(p_size));
    p_out.insert(p_out.end(), p_type, p_type + 4);
    if (p_size != 0)
        p_out.insert(p_out.end(), p_data, p_data + p_size);
    // libdeflate_crc32 starts anew (returns 0) when given no buffer, so an empty chunk's CRC is its type's.
    const std::uint32_t typeCrc = libdeflate_crc32(0, p_type, 4);
    append_big_endian_32(p_out, p_size == 0 ? typeCrc : libdeflate_crc32(typeCrc, p_data, p_size));
}

constexpr std::uint8_t PNG_SIGNATURE[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The IHDR chunk's data.
std::vector<std::uint8_t> header_data(std::uint32_t p_width, std::uint32_t p_height, const spng_ihdr& p_header)
{
    std::vector<std::uint8_t> data;
    append_big_endian_32(data, p_width);
    append_big_endian_32(data, p_height);
    for (const std::uint8_t field : {p_header.bit_depth, p_header.color_type, p_header.compression_method,
                                     p_header.filter_method, p_header.interlace_method})
        data.push_back(field);
    return data;
}

// Samples per pixel of a PNG color type.
int channels_of(int p_colorType)
{
    switch (p_colorType) {
    case SPNG_COLOR_TYPE_TRUECOLOR: return 3;
    case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: return 2;
    case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA: return 4;
    default: return 1;
    }
}

// One pass of the image data: the whole image, or one of the seven passes of an interlaced one
// that holds pixels. Its rows start at p_offset of the inflated data, each with its filter byte.
struct png_pass {
    std::uint64_t firstColumn, firstRow, columnStep, rowStep;
    std::uint64_t width, height, rowBytes, offset;
};

std::vector<png_pass> passes_of(const spng_ihdr& p_header, std::uint64_t p_bitsPerPixel, std::uint64_t& p_rawBytes)
{
    static constexpr std::uint64_t FIRST_COLUMN[7] = {0, 4, 0, 2, 0, 1, 0};
    static constexpr std::uint64_t FIRST_ROW[7] = {0, 0, 4, 0, 2, 0, 1};
    static constexpr std::uint64_t COLUMN_STEP[7] = {8, 8, 4, 4, 2, 2, 1};
    static constexpr std::uint64_t ROW_STEP[7] = {8, 8, 8, 4, 4, 2, 2};
    const std::uint64_t width = p_header.width;
    const std::uint64_t height = p_header.height;
    std::vector<png_pass> passes;
    p_rawBytes = 0;
    // The sizes stay far below 2^64: at most 2^30 pixels of at most 64 bits each.
    auto add = [&](std::uint64_t p_firstColumn, std::uint64_t p_firstRow, std::uint64_t p_columnStep,
                   std::uint64_t p_rowStep) {
        if (width <= p_firstColumn || height <= p_firstRow)
            return;
        png_pass pass{p_firstColumn, p_firstRow, p_columnStep, p_rowStep, 0, 0, 0, p_rawBytes};
        pass.width = (width - p_firstColumn + p_columnStep - 1) / p_columnStep;
        pass.height = (height - p_firstRow + p_rowStep - 1) / p_rowStep;
        pass.rowBytes = (pass.width * p_bitsPerPixel + 7) / 8;
        p_rawBytes += pass.height * (1 + pass.rowBytes);
        passes.push_back(pass);
    };
    if (p_header.interlace_method == SPNG_INTERLACE_NONE)
        add(0, 0, 1, 1);
    else
        for (int pass = 0; pass < 7; ++pass)
            add(FIRST_COLUMN[pass], FIRST_ROW[pass], COLUMN_STEP[pass], ROW_STEP[pass]);
    return passes;
}

// Sample p_x of a row of samples under 8 bits.
inline unsigned small_sample(const std::uint8_t* p_row, std::size_t p_x, int p_depth)
{
    const std::size_t bit = p_x * static_cast<std::size_t>(p_depth);
    return (p_row[bit / 8] >> (8 - p_depth - static_cast<int>(bit % 8))) & ((1u << p_depth) - 1);
}

// Sample p_x of a row of samples of p_depth bits: its value as stored (16 bits whole).
inline unsigned stored_sample(const std::uint8_t* p_row, std::size_t p_x, int p_depth)
{
    if (p_depth < 8)
        return small_sample(p_row, p_x, p_depth);
    if (p_depth == 8)
        return p_row[p_x];
    return unsigned(p_row[2 * p_x]) << 8 | p_row[2 * p_x + 1];
}

// A stored sample as 8 bits: low depths scaled to 0..255, 16 bits cut to the high byte.
inline std::uint8_t sample_as_8_bits(unsigned p_sample, int p_depth)
{
    if (p_depth < 8)
        return static_cast<std::uint8_t>(p_sample * 255 / ((1u << p_depth) - 1));
    return static_cast<std::uint8_t>(p_depth == 16 ? p_sample >> 8 : p_sample);
}

// Writes one row of image data as the file stores it (after its filter byte) into bitmap row
// p_out, as convert_row writes the row libspng makes of it. False for a palette index beyond the
// palette in an image that becomes 32-bit: such files go to the libspng reader.
bool convert_stored_row(const png_front& p_front, const png_target& p_target, const std::uint8_t* p_in,
                        std::uint8_t* p_out, std::size_t p_width)
{
    const int depth = p_front.header.bit_depth;
    const int width = static_cast<int>(p_width);
    if (p_target.layout == row_layout::copy_bits || p_target.layout == row_layout::two_to_four ||
        (p_target.layout == row_layout::rgb && depth == 8)) {
        convert_row(p_target.layout, p_in, p_out, width, depth);
        return true;
    }
    if (p_target.layout == row_layout::gray16) {
        for (std::size_t x = 0; x < p_width; ++x)
            p_out[x] = p_in[2 * x];
        return true;
    }
    if (p_target.layout == row_layout::rgb) {
        for (std::size_t x = 0; x < p_width; ++x, p_in += 6, p_out += 3) {
            p_out[0] = p_in[4];
            p_out[1] = p_in[2];
            p_out[2] = p_in[0];
        }
        return true;
    }
    if (p_front.header.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA && depth == 8) {
        convert_row(row_layout::rgba, p_in, p_out, width, depth);
        return true;
    }
    const spng_trns& trns = p_front.transparency;
    for (std::size_t x = 0; x < p_width; ++x, p_out += 4) {
        switch (p_front.header.color_type) {
        case SPNG_COLOR_TYPE_TRUECOLOR_ALPHA: {
            const std::uint8_t* const at = p_in + 8 * x;
            p_out[0] = at[4];
            p_out[1] = at[2];
            p_out[2] = at[0];
            p_out[3] = at[6];
            break;
        }
        case SPNG_COLOR_TYPE_GRAYSCALE_ALPHA: {
            const std::size_t step = depth == 16 ? 2 : 1;
            const std::uint8_t* const at = p_in + 2 * step * x;
            p_out[0] = p_out[1] = p_out[2] = at[0];
            p_out[3] = at[step];
            break;
        }
        case SPNG_COLOR_TYPE_TRUECOLOR: {
            const unsigned red = stored_sample(p_in, 3 * x, depth);
            const unsigned green = stored_sample(p_in, 3 * x + 1, depth);
            const unsigned blue = stored_sample(p_in, 3 * x + 2, depth);
            p_out[0] = sample_as_8_bits(blue, depth);
            p_out[1] = sample_as_8_bits(green, depth);
            p_out[2] = sample_as_8_bits(red, depth);
            p_out[3] = red == trns.red && green == trns.green && blue == trns.blue ? 0 : 255;
            break;
        }
        case SPNG_COLOR_TYPE_GRAYSCALE: {
            const unsigned gray = stored_sample(p_in, x, depth);
            p_out[0] = p_out[1] = p_out[2] = sample_as_8_bits(gray, depth);
            p_out[3] = gray == trns.gray ? 0 : 255;
            break;
        }
        default: {
            const unsigned index = stored_sample(p_in, x, depth);
            if (index >= p_front.palette.n_entries)
                return false;
            p_out[0] = p_front.palette.entries[index].blue;
            p_out[1] = p_front.palette.entries[index].green;
            p_out[2] = p_front.palette.entries[index].red;
            p_out[3] = index < trns.n_type3_entries ? trns.type3_alpha[index] : 255;
            break;
        }
        }
    }
    return true;
}

// The parts of a stream a libspng context reads in turn: bytes made here, or a range of the file.
struct stream_part {
    std::vector<std::uint8_t> bytes;
    std::uint64_t fileAt = 0;
    std::uint64_t fileBytes = 0;
    bool fromFile = false;
};

struct parted_stream {
    std::ifstream* file;
    std::vector<stream_part> parts;
    std::size_t part = 0;
    std::uint64_t within = 0;
};

int read_from_parts(spng_ctx*, void* p_user, void* p_dest, std::size_t p_length)
{
    auto& stream = *static_cast<parted_stream*>(p_user);
    auto* out = static_cast<std::uint8_t*>(p_dest);
    while (p_length > 0) {
        if (stream.part == stream.parts.size())
            return SPNG_IO_EOF;
        const stream_part& part = stream.parts[stream.part];
        const std::uint64_t size = part.fromFile ? part.fileBytes : part.bytes.size();
        if (stream.within == size) {
            ++stream.part;
            stream.within = 0;
            continue;
        }
        const std::size_t length = static_cast<std::size_t>(std::min<std::uint64_t>(p_length, size - stream.within));
        if (part.fromFile) {
            if (read_at(*stream.file, part.fileAt + stream.within, out, length) != length)
                return SPNG_IO_EOF;
        } else {
            std::memcpy(out, part.bytes.data() + stream.within, length);
        }
        stream.within += length;
        out += length;
        p_length -= length;
    }
    return 0;
}

// True when libspng finds nothing wrong in the chunks after the image data (from p_afterData to
// the end of the file), as the libspng reader would read them after that image: a second context
// reads the same file with a 1 x 1 image of the same kind in place of the image data (the
// chunks before it read again, for the checks that depend on them).
bool chunks_after_data_pass(std::ifstream& p_file, const png_front& p_front, const png_target& p_target,
                            std::uint64_t p_firstDataChunk, std::uint64_t p_afterData, std::uint64_t p_fileBytes)
{
    parted_stream stream{&p_file, {}};
    stream_part front;
    front.bytes.assign(std::begin(PNG_SIGNATURE), std::end(PNG_SIGNATURE));
    const std::vector<std::uint8_t> header = header_data(1, 1, p_front.header);
    append_chunk(front.bytes, "IHDR", header.data(), header.size());
    stream.parts.push_back(front);
    stream_part before;
    before.fromFile = true;
    before.fileAt = 8 + 25;
    before.fileBytes = p_firstDataChunk - before.fileAt;
    stream.parts.push_back(before);
    const std::uint64_t bitsPerPixel =
        static_cast<std::uint64_t>(channels_of(p_front.header.color_type)) * p_front.header.bit_depth;
    const std::vector<std::uint8_t> row(1 + (bitsPerPixel + 7) / 8, 0);
    const std::vector<zlib_part> data = zlib_stream(row.data(), row.size(), 0);
    if (data.size() != 1)
        return false;
    stream_part image;
    append_chunk(image.bytes, "IDAT", data.front().bytes.get(), data.front().size);
    stream.parts.push_back(image);
    stream_part after;
    after.fromFile = true;
    after.fileAt = p_afterData;
    after.fileBytes = p_fileBytes - p_afterData;
    stream.parts.push_back(after);

    png_context context(0);
    spng_ctx* const png = context.get();
    if (png == nullptr)
        return false;
    spng_set_crc_action(png, SPNG_CRC_ERROR, SPNG_CRC_DISCARD);
    spng_set_chunk_limits(png, CHUNK_SIZE_LIMIT, CHUNK_CACHE_LIMIT);
    spng_set_png_stream(png, read_from_parts, &stream);
    std::size_t imageBytes = 0;
    if (spng_decode_image(png, nullptr, 0, p_target.format, p_target.flags | SPNG_DECODE_PROGRESSIVE) != 0 ||
        spng_decoded_image_size(png, p_target.format, &imageBytes) != 0)
        return false;
    std::vector<std::uint8_t> pixels(imageBytes);
    int code = 0;
    do {
        spng_row_info info{};
        code = spng_get_row_info(png, &info);
        if (code == 0)
            code = spng_decode_row(png, pixels.data(), pixels.size());
    } while (code == 0);
    if (code != SPNG_EOI)
        return false;
    code = spng_decode_chunks(png);
    return code == 0 || code == SPNG_IO_EOF;
}

// How undoing the rows of an image ended: every row in the bitmap, a row the fast reader leaves to
// the libspng reader, or a cancel.
enum class undo_result { done, failed, cancelled };

// Undoes the filters of the rows of a non-interlaced image, p_columns of them from p_firstColumn
// on, and writes those pixels of each row into the bitmap; two or four Paeth rows one after the
// other go together. p_before(y) is called before the rows before y are touched, p_after(y) after row y - 1
// is written; either may stop the work by returning false.
template <typename Before, typename After>
bool undo_columns(const png_front& p_front, const png_target& p_target, std::uint8_t* p_raw, const png_pass& p_pass,
                  std::size_t p_pixelBytes, const std::uint8_t* p_zeroRow, std::uint8_t* p_pixels,
                  std::size_t p_outStride, std::size_t p_firstColumn, std::size_t p_columns, Before&& p_before,
                  After&& p_after)
{
    const std::size_t rowBytes = p_pass.rowBytes;
    const std::size_t from = p_firstColumn * p_pixelBytes;
    const std::size_t to = p_columns == p_pass.width ? rowBytes : from + p_columns * p_pixelBytes;
    const std::size_t outFrom = p_firstColumn * static_cast<std::size_t>(p_target.bits / 8);
    const std::uint64_t height = p_pass.height;
    const std::uint8_t* above = p_zeroRow;
    for (std::uint64_t y = 0; y < height;) {
        std::uint8_t* const row = p_raw + y * (1 + rowBytes);
        // Up to four Paeth rows one after the other.
        std::uint64_t paeth = 0;
        while (paeth < 4 && y + paeth < height && row[paeth * (1 + rowBytes)] == png_filter_paeth)
            ++paeth;
        const std::uint64_t next = y + (paeth == 4 ? 4 : paeth >= 2 ? 2 : 1);
        if (!p_before(next))
            return false;
        if (paeth == 4) {
            std::uint8_t* const rows[4] = {row + 1, row + 2 + rowBytes, row + 3 + 2 * rowBytes, row + 4 + 3 * rowBytes};
            unfilter_png_paeth_four(rows, above, from, to, p_pixelBytes);
        } else if (paeth >= 2) {
            unfilter_png_paeth_pair(row + 1, row + 2 + rowBytes, above, from, to, p_pixelBytes);
        } else {
            unfilter_png_span(row[0], row + 1, above, from, to, p_pixelBytes);
        }
        for (std::uint64_t k = y; k < next; ++k) {
            const std::uint8_t* const in = p_raw + k * (1 + rowBytes) + 1;
            if (!convert_stored_row(p_front, p_target, in + from, p_pixels + (height - 1 - k) * p_outStride + outFrom,
                                    p_columns) ||
                !p_after(k + 1))
                return false;
            above = in;
        }
        y = next;
    }
    return true;
}

// Undoes the filters of a non-interlaced image and writes it into the bitmap, reporting each row to
// p_progress. Large images whose pixels are whole bytes go on two threads, the left halves of the
// rows on a second thread, the right halves here, each row after its left half: the right half of
// a row needs the last pixel of its left half, the left half only the rows above it. The monitor
// is called from this thread only, with the calls one pass would make.
undo_result undo_rows(const png_front& p_front, const png_target& p_target, std::uint8_t* p_raw, const png_pass& p_pass,
                      std::size_t p_pixelBytes, const std::uint8_t* p_zeroRow, std::uint8_t* p_pixels,
                      std::size_t p_outStride, pixelprogress* p_progress)
{
    bool cancelled = false;
    auto report = [&](std::uint64_t) {
        if (p_progress != nullptr && !p_progress->pixel_done()) {
            cancelled = true;
            return false;
        }
        return true;
    };
    const std::uint64_t bitsPerPixel =
        static_cast<std::uint64_t>(channels_of(p_front.header.color_type)) * p_front.header.bit_depth;
    // Palette images that become 32-bit may hold an index beyond the palette, which ends the fast
    // reader's work at that row: they stay on one thread, so that the monitor hears of the rows
    // before it, as from one pass.
    const bool twoThreads = bitsPerPixel >= 8 && p_target.bits >= 8 && !(p_front.indexed && p_target.bits == 32) &&
                            p_pass.width >= 2 && p_pass.height * (1 + p_pass.rowBytes) >= TWO_THREADS_FROM;
    if (!twoThreads) {
        const bool whole = undo_columns(
            p_front, p_target, p_raw, p_pass, p_pixelBytes, p_zeroRow, p_pixels, p_outStride, 0, p_pass.width,
            [](std::uint64_t) { return true; }, report);
        return whole ? undo_result::done : cancelled ? undo_result::cancelled : undo_result::failed;
    }
    const std::size_t leftColumns = static_cast<std::size_t>(p_pass.width / 2);
    // Rows whose left half is written; the whole height once the left side stops for any reason.
    std::atomic<std::uint64_t> leftRows{0};
    std::atomic<bool> stop{false};
    bool leftWhole = false;
    sidethread left([&] {
        leftWhole = undo_columns(
            p_front, p_target, p_raw, p_pass, p_pixelBytes, p_zeroRow, p_pixels, p_outStride, 0, leftColumns,
            [](std::uint64_t) { return true; },
            [&](std::uint64_t p_rows) {
                leftRows.store(p_rows, std::memory_order_release);
                return !stop.load(std::memory_order_relaxed);
            });
        leftRows.store(p_pass.height, std::memory_order_release);
    });
    const bool rightWhole = undo_columns(
        p_front, p_target, p_raw, p_pass, p_pixelBytes, p_zeroRow, p_pixels, p_outStride, leftColumns,
        static_cast<std::size_t>(p_pass.width) - leftColumns,
        [&](std::uint64_t p_rows) {
            for (int spin = 0; leftRows.load(std::memory_order_acquire) < p_rows; ++spin)
                if (spin >= 64)
                    std::this_thread::yield();
            return true;
        },
        report);
    stop.store(true, std::memory_order_relaxed);
    left.join();
    if (cancelled)
        return undo_result::cancelled;
    return leftWhole && rightWhole ? undo_result::done : undo_result::failed;
}

struct decompressor_free {
    void operator()(libdeflate_decompressor* p_decompressor) const { libdeflate_free_decompressor(p_decompressor); }
};

// The fast reader. False when it leaves the file to the libspng reader: a damaged or unusual file,
// or memory it could not get. A cancel returns true with p_bitmap not created.
bool load_png_fast(bitmap& p_bitmap, std::ifstream& p_file, progressmonitor* p_progressMonitor)
{
    png_context context(0);
    spng_ctx* const png = context.get();
    if (png == nullptr)
        return false;
    start_reading(png, p_file);
    png_front front;
    if (read_front(png, front) != 0)
        return false;
    const png_target target = target_for(front.header, front.transparent);
    const std::uint64_t width = front.header.width;
    const std::uint64_t height = front.header.height;
    if (!within_bitmap_limits(width, height, target.bits))
        return false;

    // libspng stops after the header of the first image data chunk.
    const std::streamoff position = p_file.tellg();
    if (position < 8 + 25 + 8)
        return false;
    const std::uint64_t firstDataChunk = static_cast<std::uint64_t>(position) - 8;
    const std::uint64_t fileBytes = file_size(p_file);
    std::uint8_t head[8];
    if (fileBytes < firstDataChunk + 8 || read_at(p_file, firstDataChunk, head, 8) != 8 ||
        std::memcmp(head + 4, "IDAT", 4) != 0)
        return false;

    const std::uint64_t bitsPerPixel =
        static_cast<std::uint64_t>(channels_of(front.header.color_type)) * front.header.bit_depth;
    std::uint64_t rawBytes = 0;
    const std::vector<png_pass> passes = passes_of(front.header, bitsPerPixel, rawBytes);

    // The image data chunks, joined. A valid stream is hardly larger than what it holds; the
    // libspng reader takes any file whose data goes well beyond that, reading it as it goes.
    const std::uint64_t dataLimit = std::min(rawBytes + rawBytes / 64 + 4096, fileBytes - firstDataChunk);
    // Big buffers in huge pages: a few dozen page faults instead of thousands.
    bigarray<std::uint8_t> compressed(dataLimit + 12);
    // A large one's memory is made resident on a second thread while the chunks are read into it.
    std::optional<sidethread> compressedResidence;
    if (compressed.size() >= BIG_BLOCK_MIN)
        compressedResidence.emplace([&] { populate(compressed.get(), compressed.size()); });
    std::uint64_t compressedBytes = 0;
    std::uint64_t afterData = firstDataChunk;
    bool endsAfterData = false;
    p_file.clear();
    p_file.seekg(static_cast<std::streamoff>(firstDataChunk + 8), std::ios::beg);
    for (;;) {
        // Each chunk's data, its CRC and the next chunk's header in one read.
        const std::uint32_t length = big_endian_32(head);
        if (length > 0x7FFFFFFFu || compressedBytes + length > dataLimit)
            return false;
        std::uint8_t* const data = compressed.get() + compressedBytes;
        p_file.read(reinterpret_cast<char*>(data), static_cast<std::streamsize>(length) + 12);
        const auto got = static_cast<std::uint64_t>(p_file.gcount());
        if (got < std::uint64_t(length) + 4 ||
            libdeflate_crc32(libdeflate_crc32(0, head + 4, 4), data, length) != big_endian_32(data + length))
            return false;
        compressedBytes += length;
        afterData += 12 + std::uint64_t(length);
        if (got < std::uint64_t(length) + 12) {
            endsAfterData = true;
            break;
        }
        std::memcpy(head, data + length + 4, 8);
        if (std::memcmp(head + 4, "IDAT", 4) != 0)
            break;
    }

    // The inflated data and the bitmap are made resident on a second thread while this one
    // inflates, so that neither thread waits for pages to be zeroed one by one later. Only for data
    // that could inflate to the size the header gives (deflate makes at most 1032 bytes of one),
    // so that a short file claiming a large image does not make the reader touch all of it.
    if (compressedResidence)
        compressedResidence->join();
    bigarray<std::uint8_t> raw(rawBytes == 0 ? 1 : rawBytes);
    const std::unique_ptr<libdeflate_decompressor, decompressor_free> decompressor(libdeflate_alloc_decompressor());
    if (!decompressor)
        return false;
    const bool plausible = compressedBytes >= rawBytes / 1032;
    if (plausible) {
        try {
            create_for(p_bitmap, front, target);
        } catch (const bitmap::error&) {
            return false;
        }
    }
    std::size_t usedIn = 0;
    std::size_t madeOut = 0;
    {
        const std::size_t bitmapBytes =
            plausible ? static_cast<std::size_t>(p_bitmap.stride()) * static_cast<std::size_t>(height) : 0;
        std::uint8_t* const bitmapPixels = plausible ? p_bitmap.pixel_bytes() : nullptr;
        std::optional<sidethread> residence;
        if (plausible && rawBytes >= BIG_BLOCK_MIN)
            residence.emplace([&] {
                populate(raw.get(), rawBytes);
                populate(bitmapPixels, bitmapBytes);
            });
        const libdeflate_result result = libdeflate_zlib_decompress_ex(
            decompressor.get(), compressed.get(), compressedBytes, raw.get(), rawBytes, &usedIn, &madeOut);
        if (residence)
            residence->join();
        if (result != LIBDEFLATE_SUCCESS || usedIn != compressedBytes || madeOut != rawBytes)
            return false;
    }
    compressed.reset();

    // What follows the image data: the end of the file, an intact IEND, or chunks for libspng
    // to check.
    static constexpr std::uint8_t IEND[12] = {0, 0, 0, 0, 'I', 'E', 'N', 'D', 0xAE, 0x42, 0x60, 0x82};
    std::uint8_t end[12] = {};
    if (!endsAfterData && !(read_at(p_file, afterData, end, 12) == 12 && std::memcmp(end, IEND, 12) == 0) &&
        !chunks_after_data_pass(p_file, front, target, firstDataChunk, afterData, fileBytes))
        return false;

    for (const png_pass& pass : passes)
        for (std::uint64_t y = 0; y < pass.height; ++y)
            if (raw[pass.offset + y * (1 + pass.rowBytes)] > png_filter_paeth)
                return false;

    if (!plausible) {
        try {
            create_for(p_bitmap, front, target);
        } catch (const bitmap::error&) {
            return false;
        }
    }
    const bool interlaced = front.header.interlace_method != SPNG_INTERLACE_NONE;
    std::optional<pixelprogress> progress;
    if (p_progressMonitor != nullptr)
        progress.emplace(*p_progressMonitor, decoded_rows(width, height, interlaced));
    const std::size_t pixelBytes = std::max<std::size_t>(1, bitsPerPixel / 8);
    const std::size_t imageRowBytes = (width * bitsPerPixel + 7) / 8;
    const std::vector<std::uint8_t> zeroRow(imageRowBytes, 0);
    std::uint8_t* const pixels = p_bitmap.pixel_bytes();
    const std::size_t outStride = static_cast<std::size_t>(p_bitmap.stride());
    if (!interlaced) {
        const undo_result result = undo_rows(front, target, raw.get(), passes.front(), pixelBytes, zeroRow.data(),
                                             pixels, outStride, progress ? &*progress : nullptr);
        if (result != undo_result::done)
            p_bitmap.destroy();
        return result != undo_result::failed;
    }
    // Interlaced images: the passes' pixels are gathered into whole rows first.
    bigarray<std::uint8_t> gathered(height * imageRowBytes + 1);
    for (const png_pass& pass : passes) {
        const std::uint8_t* above = zeroRow.data();
        for (std::uint64_t y = 0; y < pass.height; ++y) {
            std::uint8_t* const row = raw.get() + pass.offset + y * (1 + pass.rowBytes);
            unfilter_png_row(row[0], row + 1, above, pass.rowBytes, pixelBytes);
            above = row + 1;
            std::uint8_t* const out = gathered.get() + (pass.firstRow + y * pass.rowStep) * imageRowBytes;
            for (std::uint64_t x = 0; x < pass.width; ++x) {
                const std::uint64_t to = pass.firstColumn + x * pass.columnStep;
                if (bitsPerPixel >= 8) {
                    std::memcpy(out + to * pixelBytes, row + 1 + x * pixelBytes, pixelBytes);
                } else {
                    const int depth = static_cast<int>(bitsPerPixel);
                    const unsigned value = small_sample(row + 1, x, depth);
                    const std::uint64_t bit = to * bitsPerPixel;
                    out[bit / 8] |= static_cast<std::uint8_t>(value << (8 - depth - static_cast<int>(bit % 8)));
                }
            }
            if (progress && !progress->pixel_done()) {
                p_bitmap.destroy();
                return true;
            }
        }
    }
    for (std::uint64_t y = 0; y < height; ++y)
        if (!convert_stored_row(front, target, gathered.get() + y * imageRowBytes,
                                pixels + (height - 1 - y) * outStride, width)) {
            p_bitmap.destroy();
            return false;
        }
    return true;
}

}  // namespace

void bitmap::create_load_png(std::ifstream& p_pngFile, const std::string& p_pngFileName,
                             progressmonitor* p_progressMonitor)
{
    if (g_pngReader == png_reader::fast_first) {
        bool taken = false;
        try {
            taken = load_png_fast(*this, p_pngFile, p_progressMonitor);
        } catch (const std::bad_alloc&) {
            taken = false;
        }
        if (taken) {
            ++g_pngFastLoads;
            return;
        }
        if (i_created)
            destroy();
    }
    load_png_libspng(*this, p_pngFile, p_pngFileName, p_progressMonitor);
}

bool bitmap::save_as_png(std::ostream& p_pngFile)
{
    const int bits = bits_per_pixel();
    const int w = width();
    const int h = height();
    const bool rgba = bits == 32 && i_hasAlpha;
    spng_ihdr header{};
    header.bit_depth = static_cast<std::uint8_t>(bits <= 8 ? bits : 8);
    header.color_type = static_cast<std::uint8_t>(bits <= 8 ? SPNG_COLOR_TYPE_INDEXED
                                                  : rgba    ? SPNG_COLOR_TYPE_TRUECOLOR_ALPHA
                                                            : SPNG_COLOR_TYPE_TRUECOLOR);
    std::vector<std::uint8_t> front(std::begin(PNG_SIGNATURE), std::end(PNG_SIGNATURE));
    const std::vector<std::uint8_t> headerData =
        header_data(static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h), header);
    append_chunk(front, "IHDR", headerData.data(), headerData.size());
    if (bits <= 8) {
        // Every entry is written, so indices and palette survive exactly.
        const int entries = palette_entries(bits);
        std::vector<std::uint8_t> table;
        for (int i = 0; i < entries; ++i)
            for (const std::uint8_t sample :
                 {rgbquad_palette()[i].rgbRed, rgbquad_palette()[i].rgbGreen, rgbquad_palette()[i].rgbBlue})
                table.push_back(sample);
        append_chunk(front, "PLTE", table.data(), table.size());
        // tRNS holds the alpha of the entries up to the last transparent one.
        int last = i_transparentIndex < entries ? i_transparentIndex : -1;
        for (int i = 0; i < entries; ++i)
            if (i_moreTransparent[static_cast<std::size_t>(i)])
                last = std::max(last, i);
        if (last >= 0) {
            std::vector<std::uint8_t> alpha(static_cast<std::size_t>(last) + 1, 255);
            for (int i = 0; i <= last; ++i)
                if (i == i_transparentIndex || i_moreTransparent[static_cast<std::size_t>(i)])
                    alpha[static_cast<std::size_t>(i)] = 0;
            append_chunk(front, "tRNS", alpha.data(), alpha.size());
        }
    }

    // The rows as the file stores them, each after its filter byte. Palette indices are no
    // samples to predict: unfiltered rows come out smaller and take half the time.
    const std::size_t width = static_cast<std::size_t>(w);
    const std::size_t pixelBytes = rgba ? 4 : 3;
    const std::size_t rowBytes = bits <= 8 ? (width * static_cast<std::size_t>(bits) + 7) / 8 : width * pixelBytes;
    bigarray<std::uint8_t> rows(static_cast<std::size_t>(h) * (1 + rowBytes));
    // Samples of this row and the one above, for the filters of direct color.
    std::vector<std::uint8_t> samples[2] = {std::vector<std::uint8_t>(rowBytes, 0),
                                            std::vector<std::uint8_t>(rowBytes, 0)};
    std::vector<std::uint8_t> scratch(rowBytes);
    const std::size_t inStride = static_cast<std::size_t>(stride());
    // The rows are made as the compressor needs them, in order: those of a second piece while the
    // first is compressed.
    auto make_rows = [&](std::size_t p_first, std::size_t p_end) {
        for (std::size_t y = p_first; y < p_end; ++y) {
            const std::uint8_t* in = i_pixelBytes + (static_cast<std::size_t>(h) - 1 - y) * inStride;
            std::uint8_t* const filtered = rows.get() + y * (1 + rowBytes);
            if (bits <= 8) {
                filtered[0] = png_filter_none;
                std::memcpy(filtered + 1, in, rowBytes);
                continue;
            }
            std::uint8_t* const row = samples[y % 2].data();
            // The row above the first is all zero: samples[1] as it starts.
            const std::uint8_t* const above = samples[(y + 1) % 2].data();
            std::uint8_t* out = row;
            if (bits == 16) {
                for (std::size_t x = 0; x < width; ++x, out += 3) {
                    const unsigned word = unsigned(in[2 * x]) | (unsigned(in[2 * x + 1]) << 8);
                    out[0] = static_cast<std::uint8_t>(((word >> 10) & 31) << 3);
                    out[1] = static_cast<std::uint8_t>(((word >> 5) & 31) << 3);
                    out[2] = static_cast<std::uint8_t>((word & 31) << 3);
                }
            } else {
                const std::size_t step = static_cast<std::size_t>(bits) / 8;
                for (std::size_t x = 0; x < width; ++x, in += step) {
                    *out++ = in[2];
                    *out++ = in[1];
                    *out++ = in[0];
                    if (rgba)
                        *out++ = in[3];
                }
            }
            filtered[0] = choose_png_filter(row, above, rowBytes, pixelBytes, scratch.data());
            filter_png_row(filtered[0], row, above, filtered + 1, rowBytes, pixelBytes);
        }
    };

    const std::vector<zlib_part> data =
        zlib_stream_of_rows(rows.get(), static_cast<std::size_t>(h), 1 + rowBytes, i_pngCompressionLevel, make_rows);
    if (data.empty())
        return false;
    rows.reset();
    p_pngFile.write(reinterpret_cast<const char*>(front.data()), static_cast<std::streamsize>(front.size()));
    // The image data in chunks of at most 1 MiB, written where it lies.
    constexpr std::size_t CHUNK_BYTES = std::size_t(1) << 20;
    for (const zlib_part& part : data)
        for (std::size_t at = 0; at < part.size; at += CHUNK_BYTES) {
            const std::uint8_t* const bytes = part.bytes.get() + at;
            const std::size_t length = std::min(CHUNK_BYTES, part.size - at);
            std::vector<std::uint8_t> head;
            append_big_endian_32(head, static_cast<std::uint32_t>(length));
            for (const char letter : {'I', 'D', 'A', 'T'})
                head.push_back(static_cast<std::uint8_t>(letter));
            std::vector<std::uint8_t> crc;
            append_big_endian_32(crc, libdeflate_crc32(libdeflate_crc32(0, "IDAT", 4), bytes, length));
            p_pngFile.write(reinterpret_cast<const char*>(head.data()), 8);
            p_pngFile.write(reinterpret_cast<const char*>(bytes), static_cast<std::streamsize>(length));
            p_pngFile.write(reinterpret_cast<const char*>(crc.data()), 4);
        }
    std::vector<std::uint8_t> end;
    append_chunk(end, "IEND", nullptr, 0);
    p_pngFile.write(reinterpret_cast<const char*>(end.data()), static_cast<std::streamsize>(end.size()));
    return p_pngFile.good();
}

}  // namespace vendrix
