// Drawable copies of core bitmaps for the image views.
#include "displayimage.h"

#include <QList>
#include <cstring>

#include "tilesetbitmap.h"

namespace vendrix_win {

// Chooses the image format from the bitmap's bits per pixel: up to 8 bits gives an indexed image
// with the bitmap's own color table, anything deeper gives a 32-bit image. Bitmap rows are stored
// bottom-up, so row_of maps image row y to memory row height-1-y; with height 100, image row 0
// reads memory row 99.
QImage make_display_image(const vendrix::bitmap& p_bitmap)
{
    if (!p_bitmap.is_created())
        return QImage();
    const int width = p_bitmap.width();
    const int height = p_bitmap.height();
    const int bits = p_bitmap.bits_per_pixel();
    const int stride = p_bitmap.stride();
    const std::uint8_t* pixels = p_bitmap.pixel_bytes();
    // Memory row 0 is the bottom image row.
    auto row_of = [&](int p_y) { return pixels + std::size_t(height - 1 - p_y) * std::size_t(stride); };

    QImage image;
    if (bits <= 8) {
        // With 4 bits this gives 16 entries and with 8 bits 256, and every one is read from the
        // RGBQUAD table, so that table must hold at least that many entries.
        const int entries = 1 << bits;
        const vendrix::RGBQUAD* quads = p_bitmap.rgbquad_palette();
        QList<QRgb> table(entries);
        for (int i = 0; i < entries; ++i)
            table[i] = qRgb(quads[i].rgbRed, quads[i].rgbGreen, quads[i].rgbBlue);
        if (bits == 1) {
            // Leftmost pixel in the most significant bit, as in the bitmap.
            image = QImage(width, height, QImage::Format_Mono);
            // A QImage that cannot be allocated, or that has zero width or height, is null; the
            // caller gets that null image and no pixels are copied.
            if (image.isNull())
                return image;
            // Only the packed pixel bytes are copied, not the stride padding: a width of 10 gives
            // (10+7)/8 = 2 bytes per row.
            const int bytes = (width + 7) / 8;
            for (int y = 0; y < height; ++y)
                std::memcpy(image.scanLine(y), row_of(y), std::size_t(bytes));
        } else {
            image = QImage(width, height, QImage::Format_Indexed8);
            if (image.isNull())
                return image;
            for (int y = 0; y < height; ++y) {
                const std::uint8_t* src = row_of(y);
                uchar* dst = image.scanLine(y);
                if (bits == 8) {
                    std::memcpy(dst, src, std::size_t(width));
                } else {
                    // Two pixels per byte, the left one in the high nibble: pixel 5 is the low
                    // nibble of src[2], and pixel 4 is the high nibble of the same byte.
                    for (int x = 0; x < width; ++x)
                        dst[x] = (x & 1) ? (src[x / 2] & 0x0F) : (src[x / 2] >> 4);
                }
            }
        }
        // The table goes on after the pixels, and only on this indexed path; the 32-bit images
        // below have no table.
        image.setColorTable(table);
        return image;
    }

    // A pixel whose alpha is below 128 is transparent, as the reduction counts it; any other is
    // shown opaque.
    const bool alpha = bits == 32 && p_bitmap.has_alpha();
    image = QImage(width, height, alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull())
        return image;
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* src = row_of(y);
        QRgb* dst = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // A little-endian 16-bit word with 5 bits per channel, red in bits 10 to 14. Shifting
            // left by 3 scales 0..31 to 0..248, so 31 becomes 248 and not 255.
            if (bits == 16) {
                const unsigned word = unsigned(src[2 * x]) | (unsigned(src[2 * x + 1]) << 8);
                dst[x] = qRgb(((word >> 10) & 0x1F) << 3, ((word >> 5) & 0x1F) << 3, (word & 0x1F) << 3);
            } else {
                // Each pixel takes bits/8 bytes (3 at 24 bits, 4 at 32), stored in blue, green,
                // red order; p[3] is read only on the alpha path.
                const std::uint8_t* p = src + std::size_t(x) * std::size_t(bits / 8);
                dst[x] = qRgba(p[2], p[1], p[0], alpha && p[3] < vendrix::tilesetbitmap::TRANSPARENT_BELOW ? 0 : 255);
            }
        }
    }
    return image;
}

void set_color_table(QImage& p_image, const vendrix::palette& p_palette, int p_transparentEntry)
{
    // Only 8-bit indexed images get a table; any other format is left untouched.
    if (p_image.format() != QImage::Format_Indexed8)
        return;
    QList<QRgb> table(vendrix::palette::NUM_ENTRIES);
    for (int i = 0; i < vendrix::palette::NUM_ENTRIES; ++i) {
        const vendrix::color& c = p_palette.i_colors[i];
        // The default of -1 matches no index, so every entry is opaque.
        table[i] = qRgba(c.i_red, c.i_green, c.i_blue, i == p_transparentEntry ? 0 : 255);
    }
    p_image.setColorTable(table);
}

}  // namespace vendrix_win

namespace vendrix_win {

QRgb dimmed(QRgb p_color)
{
    constexpr int GREY = 128;
    // Each channel moves three quarters of the way to 128: 0 becomes (0+384)/4 = 96, and 255
    // becomes (255+384)/4 = 159.
    return qRgba((qRed(p_color) + 3 * GREY) / 4, (qGreen(p_color) + 3 * GREY) / 4, (qBlue(p_color) + 3 * GREY) / 4,
                 qAlpha(p_color));
}

void dim_unselected_entries(QImage& p_image, const vendrix::palette& p_palette)
{
    if (p_image.format() != QImage::Format_Indexed8)
        return;
    // Dimming starts from the image's current table, so calling this again on a dimmed table moves
    // the colors further toward grey. The loop also stops at the table's own size.
    QList<QRgb> table = p_image.colorTable();
    for (int i = 0; i < vendrix::palette::NUM_ENTRIES && i < table.size(); ++i)
        if (!p_palette.is_selected(i))
            table[i] = dimmed(table[i]);
    p_image.setColorTable(table);
}

}  // namespace vendrix_win
