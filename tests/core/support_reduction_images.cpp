// Small images for the reduction tests.
#include "reduction_images.h"

namespace vendrix_test {

// Pixels are written as B, G, R, A, the byte order of a 32-bit bitmap row. Rows are addressed
// through stride rather than width times 4.
std::shared_ptr<vendrix::bitmap> make_image(int p_width, int p_height, const std::function<rgba(int, int)>& p_pixel)
{
    auto image = std::make_shared<vendrix::bitmap>();
    image->create(p_width, p_height, 32);
    image->set_has_alpha(true);
    for (int row = 0; row < p_height; ++row) {
        std::uint8_t* out = image->pixel_bytes() + static_cast<std::size_t>(row) * image->stride();
        for (int x = 0; x < p_width; ++x, out += 4) {
            const rgba pixel = p_pixel(x, row);
            out[0] = pixel.b;
            out[1] = pixel.g;
            out[2] = pixel.r;
            out[3] = pixel.a;
        }
    }
    return image;
}

std::uint8_t index_at(const vendrix::bitmap& p_image, int p_x, int p_row)
{
    // Reads one byte per pixel, matching the 8-bit images it is meant for. p_row is a memory row
    // and is not flipped to an image row.
    return p_image.pixel_bytes()[static_cast<std::size_t>(p_row) * p_image.stride() + static_cast<std::size_t>(p_x)];
}

std::vector<std::uint8_t> indices(const vendrix::bitmap& p_image)
{
    // Walks the memory rows in order, width entries each, so any row padding is skipped.
    std::vector<std::uint8_t> all;
    for (int row = 0; row < p_image.height(); ++row)
        for (int x = 0; x < p_image.width(); ++x)
            all.push_back(index_at(p_image, x, row));
    return all;
}

vendrix::tilesetbitmap reduce(const vendrix::bitmap& p_source, const vendrix::palette& p_palette,
                              const vendrix::reduction_options& p_options)
{
    vendrix::tilesetbitmap result;
    result.i_palette = p_palette;
    // The assignment and copy_marks both feed the result's palette, so it holds p_palette's colors
    // and marks before create_indexed reduces onto it.
    vendrix::copy_marks(p_palette, result.i_palette);
    result.create_indexed(p_source, nullptr, p_options);
    return result;
}

}  // namespace vendrix_test
