// Command-line access to the bitmap reader and writers for the interop checks.
//   image_tool dump FILE        width height bits, then "r g b index alpha" per pixel, top row first
//                               (index -1 above 8 bits; alpha 255 unless the bitmap carries alpha)
//   image_tool palette FILE     the color table of an indexed image, one "r g b" line per entry
//   image_tool pattern BITS W H OUT bmp|pcx|png|png-alpha|png-transparent
//                               writes a deterministic test image; png-alpha (32 bits) gives it
//                               alpha that varies over the image, png-transparent (1, 4, 8 bits)
//                               marks palette entry 1 transparent
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bitmap.h"

using vendrix::bitmap;

namespace {

int dump(const std::string& p_path)
{
    bitmap b;
    b.create_load(p_path);
    std::printf("%d %d %d\n", b.width(), b.height(), b.bits_per_pixel());
    for (int y = 0; y < b.height(); ++y) {
        for (int x = 0; x < b.width(); ++x) {
            const vendrix::color c = b.color_at(x, y);
            const int index = b.bits_per_pixel() <= 8 ? b.index_at(x, y) : -1;
            int alpha = 255;
            if (b.bits_per_pixel() == 32 && b.has_alpha())
                alpha = b.pixel_bytes()[(b.height() - 1 - y) * b.stride() + x * 4 + 3];
            std::printf("%d %d %d %d %d\n", c.i_red, c.i_green, c.i_blue, index, alpha);
        }
    }
    return 0;
}

int palette(const std::string& p_path)
{
    bitmap b;
    b.create_load(p_path);
    if (b.bits_per_pixel() > 8)
        return 1;
    for (int i = 0; i < (1 << b.bits_per_pixel()); ++i) {
        const vendrix::RGBQUAD& q = b.rgbquad_palette()[i];
        std::printf("%d %d %d\n", q.rgbRed, q.rgbGreen, q.rgbBlue);
    }
    return 0;
}

int pattern(int p_bits, int p_width, int p_height, const std::string& p_out, const std::string& p_format)
{
    bitmap b;
    b.create(p_width, p_height, p_bits);
    const int rowBytes = (p_width * p_bits + 7) / 8;
    for (int row = 0; row < p_height; ++row)
        for (int i = 0; i < rowBytes; ++i)
            b.pixel_bytes()[row * b.stride() + i] = static_cast<std::uint8_t>(row * 31 + i * 17 + 3);
    if (p_bits == 1) {
        // Monochrome readers show one-bit images in black and white.
        b.rgbquad_palette()[0] = vendrix::color(0, 0, 0).to_rgbquad();
        b.rgbquad_palette()[1] = vendrix::color(255, 255, 255).to_rgbquad();
    } else if (p_bits <= 8) {
        for (int i = 0; i < (1 << p_bits); ++i)
            b.rgbquad_palette()[i] =
                vendrix::color(static_cast<std::uint8_t>(i * 3), static_cast<std::uint8_t>(255 - i),
                               static_cast<std::uint8_t>(i * 7))
                    .to_rgbquad();
    }
    if (p_format == "png-alpha")
        b.set_has_alpha(true);
    if (p_format == "png-transparent")
        b.set_transparent_index(1);
    b.save(p_out, p_format == "pcx"             ? bitmap::pcx_file
                  : p_format.starts_with("png") ? bitmap::png_file
                                                : bitmap::bmp_file);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    try {
        if (argc == 3 && std::strcmp(argv[1], "dump") == 0)
            return dump(argv[2]);
        if (argc == 3 && std::strcmp(argv[1], "palette") == 0)
            return palette(argv[2]);
        if (argc == 7 && std::strcmp(argv[1], "pattern") == 0)
            return pattern(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), argv[5], argv[6]);
    } catch (const bitmap::error& e) {
        std::fprintf(stderr, "%s\n%s", e.i_simpleMessage.c_str(), e.i_debugMessage.c_str());
        return 1;
    }
    std::fprintf(
        stderr,
        "usage: image_tool dump FILE | palette FILE | pattern BITS W H OUT bmp|pcx|png|png-alpha|png-transparent\n");
    return 2;
}
