// Tests of the two-thread color count of large images.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <vector>

#include "bitmap.h"
#include "colorcounts.h"
#include "pixelprogress.h"
#include "recording_monitor.h"

using vendrix::bitmap;
using vendrix::color;
using vendrix::colorcounts;
using vendrix_test::recording_monitor;

namespace {

struct plaincount {
    std::vector<std::uint32_t> i_firstOccurrences;
    std::map<std::uint32_t, std::uint32_t> i_counts;
};

// Every pixel in memory order, one at a time.
plaincount count_plainly(const bitmap& p_image)
{
    plaincount result;
    for (int row = 0; row < p_image.height(); ++row) {
        const std::uint8_t* pixel = p_image.pixel_bytes() + static_cast<std::size_t>(row) * p_image.stride();
        for (int x = 0; x < p_image.width(); ++x, pixel += 3) {
            const std::uint32_t key = vendrix::color_key(pixel[2], pixel[1], pixel[0]);
            if (result.i_counts[key]++ == 0)
                result.i_firstOccurrences.push_back(key);
        }
    }
    return result;
}

// A 24-bit image of p_width x p_height whose pixel k (in memory order) has color p_colorOf(k).
template <typename ColorOf>
bitmap image_of(int p_width, int p_height, ColorOf&& p_colorOf)
{
    bitmap image;
    image.create(p_width, p_height, 24);
    for (int row = 0; row < p_height; ++row) {
        std::uint8_t* pixel = image.pixel_bytes() + static_cast<std::size_t>(row) * image.stride();
        for (int x = 0; x < p_width; ++x, pixel += 3) {
            const color c = p_colorOf(row * p_width + x);
            pixel[0] = c.i_blue;
            pixel[1] = c.i_green;
            pixel[2] = c.i_red;
        }
    }
    return image;
}

}  // namespace

// The colors come in the order of their first pixel and with their pixel counts, whichever half
// saw them first and however full their byte slots got: around 255 pixels of one color in one
// half, and many more.
TEST(colorcounts, the_halves_give_the_order_and_counts_of_one_pass)
{
    std::mt19937 random(3);
    const std::vector<std::pair<const char*, bitmap>> images = {
        {"noise", image_of(301, 240,
                           [&](int) {
                               return color(static_cast<std::uint8_t>(random() % 64),
                                            static_cast<std::uint8_t>(random()),
                                            static_cast<std::uint8_t>(random() % 8));
                           })},
        // 1024 x 512: each half has 262144 pixels. Color 3 has exactly 255 pixels in the first
        // half and 256 in the second, color 2 65535 and 65536; every 7th other pixel has a color
        // of its own (other ones in the second half); color 1 has the rest.
        {"full slots", image_of(1024, 512,
                                [](int p_pixel) {
                                    const int half = 1024 * 256;
                                    const int second = p_pixel >= half ? 1 : 0;
                                    const int inHalf = p_pixel % half;
                                    if (inHalf < 255 + second)
                                        return color(3, 3, 3);
                                    if (inHalf < 1000 + 65535 + second)
                                        return inHalf < 1000 ? color(1, 1, 1) : color(2, 2, 2);
                                    if (p_pixel % 7 == 3)
                                        return color(static_cast<std::uint8_t>(p_pixel % 251), 9,
                                                     static_cast<std::uint8_t>(second ? 77 : 5));
                                    return color(1, 1, 1);
                                })},
        // Runs of random length (counted a run at a time) of a few colors, whose byte slots fill
        // up part-way through a run; rows of noise between them.
        {"runs", image_of(1000, 300,
                          [&, run = 0, color_ = color()](int p_pixel) mutable {
                              if (p_pixel / 1000 % 10 == 9)
                                  return color(static_cast<std::uint8_t>(random()), 1, 2);
                              if (run == 0) {
                                  run = 1 + static_cast<int>(random() % 400);
                                  const auto which = static_cast<std::uint8_t>(random() % 5);
                                  color_ = color(which, which, 200);
                              }
                              --run;
                              return color_;
                          })},
        // Eleven colors counted into the thousands pixel by pixel (no pixel repeats its left
        // neighbour), with every fourth row in runs of the same colors, so that a slot goes round
        // its cycle by single pixels and by runs alike.
        {"cycling slots", image_of(600, 400,
                                   [](int p_pixel) {
                                       const int which = p_pixel / 600 % 4 == 0 ? p_pixel / 37 % 11
                                                                                : (p_pixel * 7 + p_pixel / 977) % 11;
                                       return color(static_cast<std::uint8_t>(which), 40, 80);
                                   })},
        // Enough new colors in the second half for its list to be joined on two threads.
        {"many colors", image_of(640, 480,
                                 [&](int) {
                                     return color(static_cast<std::uint8_t>(random()),
                                                  static_cast<std::uint8_t>(random()),
                                                  static_cast<std::uint8_t>(random() % 4));
                                 })},
    };
    for (const auto& [name, image] : images) {
        SCOPED_TRACE(name);
        const plaincount plain = count_plainly(image);
        colorcounts counts;
        ASSERT_TRUE(counts.allocate(image));
        ASSERT_TRUE(counts.count(image, nullptr));
        EXPECT_EQ(
            std::vector<std::uint32_t>(counts.first_occurrences(), counts.first_occurrences() + counts.num_colors()),
            plain.i_firstOccurrences);
        for (const auto& [key, count] : plain.i_counts)
            ASSERT_EQ(counts.count_of(key), count) << key;
    }
}

// With a monitor, the count makes the calls of a pixel-by-pixel count, at every pixel or every
// interval, and stops at the poll that asks it to.
TEST(colorcounts, progress_and_polls_are_those_of_one_pass_in_memory_order)
{
    const bitmap image =
        image_of(300, 240, [](int p_pixel) { return color(static_cast<std::uint8_t>(p_pixel), 0, 0); });
    const int total = 300 * 240;
    for (const auto& [interval, cancelAtPoll] :
         {std::pair{1, 0}, {1, 5}, {1, 50000}, {1000, 0}, {1000, 60}, {7, 7000}}) {
        SCOPED_TRACE("interval " + std::to_string(interval) + ", cancel at " + std::to_string(cancelAtPoll));
        recording_monitor monitor(cancelAtPoll);
        monitor.i_interval = interval;
        vendrix::pixelprogress progress(monitor, total);
        colorcounts counts;
        ASSERT_TRUE(counts.allocate(image));
        EXPECT_EQ(counts.count(image, &progress), cancelAtPoll == 0);

        std::vector<std::string> expected;
        for (int done = interval;; done += interval) {
            if (done > total)
                done = total;
            expected.push_back("P " + std::to_string(done) + "/" + std::to_string(total));
            expected.push_back("C");
            if (done == total || static_cast<int>(expected.size()) / 2 == cancelAtPoll)
                break;
        }
        EXPECT_EQ(monitor.i_events, expected);
    }
}
