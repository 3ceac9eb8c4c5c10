// The in-memory bitmap: creation, pixel access and saving.
#include "bitmap.h"

#include <cstring>
#include <new>
#include <utility>

#include "itos.h"

namespace vendrix {

// An uncreated bitmap: width, height and bits_per_pixel report 0 until create or create_copy
// succeeds.
bitmap::bitmap() : i_created(false), i_bitmapInfo(nullptr), i_windowsBitmap(nullptr), i_pixelBytes(nullptr) {}

bitmap::bitmap(const bitmap& p_src) : bitmap()
{
    // create_copy throws when p_src is not created, so copying an empty bitmap throws.
    create_copy(p_src);
}

bitmap::~bitmap()
{
    release();
}

bitmap& bitmap::operator=(const bitmap& p_rhs)
{
    // Without this check, destroy would free the very data create_copy is about to read. An
    // uncreated p_rhs leaves this bitmap uncreated.
    if (this == &p_rhs)
        return *this;
    if (is_created())
        destroy();
    if (p_rhs.is_created())
        create_copy(p_rhs);
    return *this;
}

int bitmap::palette_entries(int p_bitsPerPixel)
{
    // 1 bit gives 2 entries, 4 bits 16 and 8 bits 256. Deeper pixels have no palette.
    return p_bitsPerPixel <= 8 ? (1 << p_bitsPerPixel) : 0;
}

BITMAPINFOHEADER* bitmap::allocate_info(int p_bitsPerPixel)
{
    // The header and its palette share one block, the palette starting right after the header. The
    // whole block is zeroed, so unset entries read as zero. Null on shortage; callers turn that
    // into their noStorage error.
    const std::size_t size = BITMAPINFOHEADER_SIZE + sizeof(RGBQUAD) * palette_entries(p_bitsPerPixel);
    void* block = ::operator new(size, std::nothrow);
    if (block == nullptr)
        return nullptr;
    std::memset(block, 0, size);
    // Placement new starts the header's and entries' lifetimes in the raw block. release frees it
    // with ::operator delete.
    auto* header = new (block) BITMAPINFOHEADER;
    new (header + 1) RGBQUAD[palette_entries(p_bitsPerPixel)];
    return header;
}

std::uint64_t bitmap::stride_for(std::int64_t p_width, int p_bitsPerPixel)
{
    if (p_width <= 0 || p_bitsPerPixel <= 0)
        return 0;
    // Rows are padded to 4 bytes. Width 3 at 24 bits: (72+31)/32*4 = 12 bytes. Width 10 at 1 bit:
    // (10+31)/32*4 = 4. 64-bit arithmetic keeps huge widths from wrapping.
    return ((static_cast<std::uint64_t>(p_width) * static_cast<std::uint64_t>(p_bitsPerPixel) + 31) / 32) * 4;
}

int bitmap::stride() const
{
    if (!i_created)
        return 0;
    return static_cast<int>(stride_for(i_bitmapInfo->biWidth, i_bitmapInfo->biBitCount));
}

void bitmap::create(int p_width, int p_height, int p_bitsPerPixel)
{
    if (i_created)
        throw error(error::already_created, "Unable to create this bitmap because it is already created.",
                    "bitmap::create\n"
                    "\tThis bitmap is already marked as created.\n"
                    "\tUnable to create this bitmap.\n");
    // clang-format off
    if (p_width <= 0 || p_height <= 0)
        throw error(error::failed, "Invalid dimensions.  Both width and height must be greater than zero.",
                    "bitmap::create\n"
                    "\tDimensions are invalid.  Both width and height must be greater than zero.\n"
                    "\tWidth: " + itos(p_width) + "\n"
                    "\tHeight: " + itos(p_height) + "\n"
                    "\tUnable to create this bitmap.\n");
    // Checks run in order: already created, then size, then depth. The first failure is the one
    // reported.
    if (!valid_bits_per_pixel(p_bitsPerPixel))
        throw error(error::failed, "Invalid color depth.  Bits per pixel must be either 1, 4, 8, 16, 24, or 32.",
                    "bitmap::create\n"
                    "\tBitmap bit count (bits per pixel) is bad.\n"
                    "\tExpected either: 1, 4, 8, 16, 24, or 32.\n"
                    "\tBit Count: " + itos(p_bitsPerPixel) + "\n"
                    "\tUnable to create this bitmap.\n");
    // clang-format on

    const error noStorage(error::failed, "Failed to create the DIB section for the bitmap.",
                          "bitmap::create\n"
                          "\tFailed to create the DIB section.\n"
                          "\tUnable to create this bitmap.\n");
    // Limits are checked in 64 bits before anything is allocated, and exceeding them throws the
    // same error as a failed allocation.
    const std::uint64_t pixels = static_cast<std::uint64_t>(p_width) * static_cast<std::uint64_t>(p_height);
    const std::uint64_t arrayBytes = stride_for(p_width, p_bitsPerPixel) * static_cast<std::uint64_t>(p_height);
    if (pixels > MAX_PIXEL_COUNT || arrayBytes > MAX_PIXEL_ARRAY_BYTES)
        throw noStorage;

    BITMAPINFOHEADER* header = allocate_info(p_bitsPerPixel);
    if (header == nullptr)
        throw noStorage;
    header->biSize = BITMAPINFOHEADER_SIZE;
    header->biWidth = p_width;
    // A positive height marks rows stored bottom up, which color_at and index_at undo when they
    // turn p_y into a row.
    header->biHeight = p_height;
    header->biPlanes = 1;
    header->biBitCount = static_cast<std::uint16_t>(p_bitsPerPixel);
    header->biCompression = BI_RGB;
    header->biSizeImage = 0;
    header->biXPelsPerMeter = 3000;
    header->biYPelsPerMeter = 3000;
    header->biClrUsed = static_cast<std::uint32_t>(palette_entries(p_bitsPerPixel));
    header->biClrImportant = 0;

    std::uint8_t* bits = nullptr;
    HBITMAP handle = CreateDIBSection(arrayBytes, &bits);
    // The header is freed on failure. The members are set only after both allocations succeed, so
    // a throw leaves the bitmap uncreated.
    if (handle == nullptr) {
        ::operator delete(header);
        throw noStorage;
    }
    i_bitmapInfo = header;
    i_windowsBitmap = handle;
    i_pixelBytes = bits;
    i_created = true;
}

void bitmap::create_copy(const bitmap& p_src)
{
    if (i_created)
        throw error(error::already_created, "Unable to create this bitmap because it is already created.",
                    "bitmap::create_copy\n"
                    "\tThis bitmap is already marked as created.\n"
                    "\tUnable to create this bitmap.\n");
    if (!p_src.is_created())
        throw error(error::failed, "Unable to create this bitmap because it the source bitmap is not created.",
                    "bitmap::create_copy\n"
                    "\tThe source bitmap is not created.\n"
                    "\tUnable to create this bitmap.\n");
    const error noStorage(error::failed, "Failed to create the DIB section for the bitmap.",
                          "bitmap::create_copy\n"
                          "\tFailed to create the DIB section.\n"
                          "\tUnable to create this bitmap.\n");

    const int bits = p_src.bits_per_pixel();
    BITMAPINFOHEADER* header = allocate_info(bits);
    if (header == nullptr)
        throw noStorage;
    *header = *p_src.i_bitmapInfo;
    // The header assignment above copies only the header struct, so the palette entries that
    // follow it are copied here.
    const int entries = palette_entries(bits);
    if (entries > 0)
        std::memcpy(header + 1, p_src.i_bitmapInfo + 1, sizeof(RGBQUAD) * entries);

    const std::uint64_t arrayBytes = static_cast<std::uint64_t>(p_src.stride()) * p_src.height();
    std::uint8_t* pixels = nullptr;
    HBITMAP handle = CreateDIBSection(arrayBytes, &pixels);
    if (handle == nullptr) {
        ::operator delete(header);
        throw noStorage;
    }
    // Copies the whole pixel array, row padding included.
    std::memcpy(pixels, p_src.i_pixelBytes, static_cast<std::size_t>(arrayBytes));
    i_hasAlpha = p_src.i_hasAlpha;
    i_transparentIndex = p_src.i_transparentIndex;
    i_moreTransparent = p_src.i_moreTransparent;
    i_bitmapInfo = header;
    i_windowsBitmap = handle;
    i_pixelBytes = pixels;
    i_created = true;
}

void bitmap::release()
{
    // On an uncreated bitmap every pointer is already null, so only the flags and transparency
    // fields are reset.
    if (i_windowsBitmap != nullptr)
        DeleteObject(i_windowsBitmap);
    i_windowsBitmap = nullptr;
    i_pixelBytes = nullptr;
    if (i_bitmapInfo != nullptr)
        ::operator delete(i_bitmapInfo);
    i_bitmapInfo = nullptr;
    i_hasAlpha = false;
    i_transparentIndex = -1;
    i_moreTransparent.reset();
    i_created = false;
}

void bitmap::destroy()
{
    release();
}

void bitmap::swap(bitmap& p_other) noexcept
{
    // Exchanges every member, PNG compression level included, without allocating.
    std::swap(i_created, p_other.i_created);
    std::swap(i_bitmapInfo, p_other.i_bitmapInfo);
    std::swap(i_windowsBitmap, p_other.i_windowsBitmap);
    std::swap(i_pixelBytes, p_other.i_pixelBytes);
    std::swap(i_hasAlpha, p_other.i_hasAlpha);
    std::swap(i_pngCompressionLevel, p_other.i_pngCompressionLevel);
    std::swap(i_transparentIndex, p_other.i_transparentIndex);
    std::swap(i_moreTransparent, p_other.i_moreTransparent);
}

bool bitmap::is_created() const
{
    return i_created;
}

int bitmap::width() const
{
    return i_created ? i_bitmapInfo->biWidth : 0;
}

int bitmap::height() const
{
    return i_created ? i_bitmapInfo->biHeight : 0;
}

int bitmap::bits_per_pixel() const
{
    return i_created ? i_bitmapInfo->biBitCount : 0;
}

HBITMAP bitmap::windows_bitmap()
{
    return i_windowsBitmap;
}

std::uint8_t* bitmap::pixel_bytes()
{
    return i_pixelBytes;
}

const std::uint8_t* bitmap::pixel_bytes() const
{
    return i_pixelBytes;
}

RGBQUAD* bitmap::rgbquad_palette()
{
    return i_bitmapInfo != nullptr ? reinterpret_cast<RGBQUAD*>(i_bitmapInfo + 1) : nullptr;
}

const RGBQUAD* bitmap::rgbquad_palette() const
{
    return i_bitmapInfo != nullptr ? reinterpret_cast<const RGBQUAD*>(i_bitmapInfo + 1) : nullptr;
}

color bitmap::color_at(int p_x, int p_y) const
{
    if (!i_created)
        throw error(error::failed, "Unable to retrieve the color because this bitmap is not created.",
                    "bitmap::color_at\n"
                    "\tThis bitmap is not marked as created.\n"
                    "\tUnable to get a color.\n");
    const int w = width();
    const int h = height();
    // long long keeps h - 1 - p_y from overflowing for extreme p_y. With h = 100, p_y = 0 is
    // stored row 99. The error text shows this stored row, not p_y.
    const long long row = static_cast<long long>(h) - 1 - p_y;
    // The texts below keep their spelling ("dimentions", "get in index") word for word: users
    // and tests match the debug texts as they have always read.
    // clang-format off
    if (p_x < 0 || row < 0 || p_x >= w || row >= h)
        throw error(error::failed, "Unable to retrieve a color out of bounds.",
                    "bitmap::color_at\n"
                    "\tThe given pixel location was not in the bounds of this bitmap.\n"
                    "\tBitmap dimentions: " + itos(w) + "x" + itos(h) + "\n"
                    "\tRequested pixel location: " + itos(p_x) + ", " + std::to_string(row) + "\n"
                    "\tUnable to get a color.\n");
    // clang-format on

    const int bits = bits_per_pixel();
    // For 24 bits and x = 5 the pixel starts 15 bytes into its row. For 1 or 4 bits this address
    // goes unused, because index_at computes its own.
    const std::uint8_t* pixel =
        i_pixelBytes + static_cast<std::size_t>(row) * stride() + (static_cast<std::size_t>(p_x) * bits) / 8;
    switch (bits) {
    case 1:
    case 4:
    case 8: {
        color result;
        // Goes through index_at, which repeats the checks and extracts the packed index.
        result = rgbquad_palette()[index_at(p_x, p_y)];
        return result;
    }
    case 16: {
        // 16-bit pixels are little-endian 5-5-5 and the top bit is ignored. Each 5-bit field is
        // shifted left by 3, so 0x7FFF gives (248, 248, 248).
        const unsigned word = pixel[0] | (pixel[1] << 8);
        return color(static_cast<std::uint8_t>(((word >> 10) & 31) << 3),
                     static_cast<std::uint8_t>(((word >> 5) & 31) << 3), static_cast<std::uint8_t>((word & 31) << 3));
    }
    // 24 and 32 bits store blue, green, red in that order. Any fourth byte is ignored here.
    default: return color(pixel[2], pixel[1], pixel[0]);
    }
}

int bitmap::index_at(int p_x, int p_y) const
{
    if (!i_created)
        throw error(error::failed, "Unable to retrieve the index because this bitmap is not created.",
                    "bitmap::index_at\n"
                    "\tThis bitmap is not marked as created.\n"
                    "\tUnable to get a color.\n");
    const int bits = bits_per_pixel();
    // Kept word for word, as in color_at above.
    // clang-format off
    if (bits > 8)
        throw error(error::failed, "Unable to retrieve an index on an unindexed bitmap.",
                    "bitmap::index_at\n"
                    "\tThis bitmap is not an indexed bitmap.\n"
                    "\tBits per pixel: " + itos(bits) + "\n"
                    "\tUnable to get in index.\n");
    // clang-format on
    const int w = width();
    const int h = height();
    const long long row = static_cast<long long>(h) - 1 - p_y;
    // clang-format off
    if (p_x < 0 || row < 0 || p_x >= w || row >= h)
        throw error(error::failed, "Unable to retrieve an index out of bounds.",
                    "bitmap::index_at\n"
                    "\tThe given pixel location was not in the bounds of this bitmap.\n"
                    "\tBitmap dimentions: " + itos(w) + "x" + itos(h) + "\n"
                    "\tRequested pixel location: " + itos(p_x) + ", " + std::to_string(row) + "\n"
                    "\tUnable to get an index.\n");
    // clang-format on

    const std::uint8_t byte =
        i_pixelBytes[static_cast<std::size_t>(row) * stride() + (static_cast<std::size_t>(p_x) * bits) / 8];
    switch (bits) {
    // The leftmost pixel sits in the high bit: x = 9 reads bit 6 of byte 1. At 4 bits, an even x
    // reads the high nibble.
    case 1: return (byte >> (7 - (p_x % 8))) & 1;
    case 4: return (p_x % 2 == 0) ? (byte >> 4) : (byte & 0x0F);
    default: return byte;
    }
}

// Expects an indexed bitmap. At 4 bits there are 2 pixels per byte with mask 15: x = 2 shifts
// in[1] right by 4, x = 3 shifts by 0.
void widen_to_8_bits(bitmap& p_image)
{
    const int bits = p_image.bits_per_pixel();
    bitmap wide;
    wide.create(p_image.width(), p_image.height(), 8);
    // Only 2 to the power bits entries are copied. The rest of the 256 stay zero from
    // allocate_info.
    std::memcpy(wide.rgbquad_palette(), p_image.rgbquad_palette(), sizeof(RGBQUAD) << bits);
    const int perByte = 8 / bits;
    const int mask = (1 << bits) - 1;
    const int width = p_image.width();
    for (int row = 0; row < p_image.height(); ++row) {
        const std::uint8_t* in = p_image.pixel_bytes() + static_cast<std::size_t>(row) * p_image.stride();
        std::uint8_t* out = wide.pixel_bytes() + static_cast<std::size_t>(row) * wide.stride();
        for (int x = 0; x < width; ++x)
            out[x] = static_cast<std::uint8_t>((in[x / perByte] >> (8 - bits * (x % perByte + 1))) & mask);
    }
    // Goes through operator=, so the pixels are copied once more and the old image is released.
    // wide is freed on return.
    p_image = wide;
}

}  // namespace vendrix
