#pragma once
// In-memory device-independent bitmap at 1, 4, 8, 16, 24 or 32 bits per pixel, with BMP, PCX and PNG I/O.
//
// Pixel layout: rows of ((width * bits + 31) / 32) * 4 bytes, stored bottom-up (memory row 0 is the
// bottom image row). At 1, 4 and 8 bits a pixel is a palette index (leftmost pixel in the most
// significant bits); 16 bits is a little-endian 5-5-5 word (blue in the low bits); 24 and 32 bits
// are blue, green, red and a fourth byte, which is alpha only when has_alpha() says so.
#include <bitset>
#include <cstdint>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>

#include "color.h"
#include "windows_types.h"

namespace vendrix {

class progressmonitor;
class replacing_files;

class bitmap {
public:
    struct error {
        enum Code { none = 0, failed = 1, already_created = 2, open_failed = 3 };

        error() : i_errorCode(none) {}
        error(Code p_errorCode, const std::string& p_simpleMessage, const std::string& p_debugMessage)
            : i_errorCode(p_errorCode), i_simpleMessage(p_simpleMessage), i_debugMessage(p_debugMessage)
        {
        }

        Code i_errorCode;
        std::string i_simpleMessage;
        std::string i_debugMessage;
        // For a failed save: the reason the system gave (an errno value), 0 when there is none.
        // Kept apart from the messages, whose texts stay as they are.
        int i_systemError = 0;
    };

    enum FileType { bmp_file = 0, pcx_file = 1, png_file = 2 };

    bitmap();
    bitmap(const bitmap& p_src);
    virtual ~bitmap();

    virtual bitmap& operator=(const bitmap& p_rhs);
    virtual void create(int p_width, int p_height, int p_bitsPerPixel);
    virtual void create_copy(const bitmap& p_src);
    virtual void destroy();
    // Exchanges the images of the two bitmaps (header, color table, pixels, alpha, transparent
    // entry, PNG level) without copying pixels: a new image can be loaded beside the one in use
    // and put in its place only once it has loaded.
    void swap(bitmap& p_other) noexcept;
    virtual bool is_created() const;
    virtual int width() const;
    virtual int height() const;
    virtual int bits_per_pixel() const;
    virtual HBITMAP windows_bitmap();
    virtual std::uint8_t* pixel_bytes();
    virtual const std::uint8_t* pixel_bytes() const;
    virtual RGBQUAD* rgbquad_palette();
    virtual const RGBQUAD* rgbquad_palette() const;
    virtual color color_at(int p_x, int p_y) const;
    virtual int index_at(int p_x, int p_y) const;

    // True for the depths a bitmap can have: 1, 4, 8, 16, 24 or 32 bits per pixel.
    static bool valid_bits_per_pixel(int p_bitsPerPixel)
    {
        return p_bitsPerPixel == 1 || p_bitsPerPixel == 4 || p_bitsPerPixel == 8 || p_bitsPerPixel == 16 ||
               p_bitsPerPixel == 24 || p_bitsPerPixel == 32;
    }
    // Row stride in bytes of this bitmap (0 when not created).
    int stride() const;
    // Row stride for a width and depth, computed without overflow.
    static std::uint64_t stride_for(std::int64_t p_width, int p_bitsPerPixel);

    // The header as held (biSize 40, positive height); only valid on a created bitmap.
    const BITMAPINFOHEADER& info_header() const { return *i_bitmapInfo; }

    // True when the fourth byte of a 32-bit pixel is its alpha (0 transparent, 255 opaque). Only
    // the PNG reader sets it: the unused byte of a BMP or PCX never makes an image transparent.
    bool has_alpha() const { return i_hasAlpha; }
    void set_has_alpha(bool p_hasAlpha) { i_hasAlpha = p_hasAlpha; }
    // The palette entry that stands for transparent pixels, or -1. The PNG writer marks it
    // transparent; BMP and PCX hold the index like any other.
    int transparent_index() const { return i_transparentIndex; }
    void set_transparent_index(int p_index) { i_transparentIndex = p_index; }
    // Further entries the PNG writer marks transparent beside transparent_index(): with tile
    // sub-palettes each sub-palette has its own transparent entry. None by default.
    const std::bitset<256>& more_transparent_entries() const { return i_moreTransparent; }
    void set_more_transparent_entries(const std::bitset<256>& p_entries) { i_moreTransparent = p_entries; }
    // The zlib level (0 none, 1 fastest ... 9 smallest) a PNG file of this bitmap is written with.
    int png_compression_level() const { return i_pngCompressionLevel; }
    void set_png_compression_level(int p_level) { i_pngCompressionLevel = p_level; }
    static constexpr int DEFAULT_PNG_COMPRESSION_LEVEL = 6;

    // Loads a BMP, PCX or PNG file, recognised by its first bytes.
    void create_load(const std::string& p_bitmapFileName);
    // As create_load, for a caller that shows the progress of a long load and may stop it: the
    // readers report how far they are on p_progressMonitor (in rows, as often as its
    // progress_interval asks) and poll its cancel() there. A load it cancels returns normally
    // with this bitmap not created. A null monitor loads as create_load does.
    void create_load(const std::string& p_bitmapFileName, progressmonitor* p_progressMonitor);
    void create_load_bitmap(std::ifstream& p_bitmapFile, const std::string& p_bitmapFileName,
                            progressmonitor* p_progressMonitor = nullptr);
    void create_load_pcx(std::ifstream& p_pcxFile, const std::string& p_pcxFileName,
                         progressmonitor* p_progressMonitor = nullptr);
    void create_load_png(std::ifstream& p_pngFile, const std::string& p_pngFileName,
                         progressmonitor* p_progressMonitor = nullptr);

    // Writes this bitmap to the named file. The file is written beside the target under a
    // temporary name and renamed over it only when complete, so a failed save keeps the old file.
    void save(const std::string& p_bitmapFileName, FileType p_fileType);
    // Writes this bitmap as one file of a set saved together: it is written and synced under a
    // temporary name now, and moved into place by p_together.commit().
    void save(const std::string& p_bitmapFileName, FileType p_fileType, replacing_files& p_together);
    void save_as_bitmap(std::ostream& p_bitmapFile);
    void save_as_pcx(std::ostream& p_pcxFile);
    // Writes a palette PNG (1, 4, 8 bits, every entry), RGB (16, 24, 32 bits) or RGBA (32 bits
    // with alpha). Returns false when the encoder failed.
    bool save_as_png(std::ostream& p_pngFile);

private:
    // Allocates the header block for a depth; the header is zeroed.
    static BITMAPINFOHEADER* allocate_info(int p_bitsPerPixel);
    static int palette_entries(int p_bitsPerPixel);
    void release();

    bool i_created;
    BITMAPINFOHEADER* i_bitmapInfo;
    HBITMAP i_windowsBitmap;
    std::uint8_t* i_pixelBytes;
    bool i_hasAlpha = false;
    int i_pngCompressionLevel = DEFAULT_PNG_COMPRESSION_LEVEL;
    int i_transparentIndex = -1;
    std::bitset<256> i_moreTransparent;
};

// Turns a 1- or 4-bit image into an 8-bit one with the same indices and color table.
void widen_to_8_bits(bitmap& p_image);

}  // namespace vendrix
