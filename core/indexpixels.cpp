// Reduction steps: prepare the 8-bit result and map every pixel into it.
#include "indexpixels.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "colormatcher.h"
#include "pixelprogress.h"
#include "sidethread.h"
#include "sourcepixels.h"
#include "tilesetbitmap.h"

namespace vendrix {

void index_create_final_bitmap(indexingdata& p_indexingData)
{
    indexingdata& data = p_indexingData;
    bitmap& result = *data.i_finalBitmap;
    const bitmap& source = *data.i_sourceBitmap;
    const bool reusable = result.is_created() && result.width() == source.width() &&
                          result.height() == source.height() && result.bits_per_pixel() == 8;
    data.i_finalBitmapReused = reusable;
    if (!reusable) {
        if (result.is_created())
            result.destroy();
        try {
            result.create(source.width(), source.height(), 8);
        } catch (const bitmap::error& caught) {
            throw tilesetbitmap::error(
                tilesetbitmap::error::indexing_failed, caught.i_simpleMessage,
                "tilesetbitmap::create_indexed - index_create_final_bitmap\n" + caught.i_debugMessage);
        }
    }
    RGBQUAD* const table = result.rgbquad_palette();
    for (int i = 0; i < palette::NUM_ENTRIES; ++i)
        table[i] = data.i_specialPalette->i_colors[i].to_rgbquad();
    if (data.i_progressMonitor != nullptr)
        data.i_progressMonitor->add_message("done\n");
}

namespace {

// Writes the entry of every source pixel, found by p_entryOf(red, green, blue), pixel by pixel.
// Returns false when the monitor asked to cancel.
template <typename ENTRY_OF>
bool index_pixel_by_pixel(indexingdata& p_indexingData, ENTRY_OF&& p_entryOf)
{
    std::uint8_t* const out = p_indexingData.i_finalBitmap->pixel_bytes();
    const std::size_t outStride = static_cast<std::size_t>(p_indexingData.i_finalBitmap->stride());
    auto write = [&](int p_row, int p_x, std::uint8_t p_red, std::uint8_t p_green, std::uint8_t p_blue) {
        out[static_cast<std::size_t>(p_row) * outStride + static_cast<std::size_t>(p_x)] =
            p_entryOf(p_red, p_green, p_blue);
    };
    progressmonitor* const monitor = p_indexingData.i_progressMonitor;
    if (monitor == nullptr) {
        return visit_source_pixels(*p_indexingData.i_sourceBitmap, [&](int p_row, int p_x, std::uint8_t p_red,
                                                                       std::uint8_t p_green, std::uint8_t p_blue) {
            write(p_row, p_x, p_red, p_green, p_blue);
            return true;
        });
    }
    pixelprogress progress(*monitor, p_indexingData.i_numPixels);
    return visit_source_pixels(*p_indexingData.i_sourceBitmap,
                               [&](int p_row, int p_x, std::uint8_t p_red, std::uint8_t p_green, std::uint8_t p_blue) {
                                   write(p_row, p_x, p_red, p_green, p_blue);
                                   return progress.pixel_done();
                               });
}

// Writes the entry of every distinct color, found in Oklab from the values the refinement left,
// into p_entries (indexed by color key): the two halves of the colors on two threads, each with
// its own search.
void find_entries_from_labs(const indexingdata& p_indexingData, std::uint8_t* p_entries)
{
    const palette& marks = *p_indexingData.i_specialPalette;
    const color* const colors = p_indexingData.i_uniqueColors;
    const packedoklab* const labs = p_indexingData.i_uniqueLabs.get();
    const int count = p_indexingData.i_numUniqueColors;
    oklabnearest searches[2] = {oklabnearest(marks), oklabnearest(marks)};
    run_in_two_halves(count, [&](int p_first, int p_end) {
        oklabnearest& search = searches[p_end == count ? 1 : 0];
        for (int k = p_first; k < p_end; ++k)
            p_entries[color_key(colors[k])] = static_cast<std::uint8_t>(search.find(labs[k].value()));
    });
}

// Finds the entry of every color that occurs (a byte other than zero in p_entries, which is
// indexed by color key) and writes it there. The table is walked in key order in chunks that two
// threads share. The keys interleave the channel bits, so each run of CELL_KEYS keys is one cell
// of the search: its colors are looked up together.
void find_entries(const indexingdata& p_indexingData, std::uint8_t* p_entries)
{
    constexpr int CHUNK_KEYS = 1 << 16;
    constexpr int CELL_KEYS = 1 << (3 * nearestentry::CELL_BITS);
    constexpr int NUM_KEYS = 1 << 24;
    static_assert(CHUNK_KEYS % CELL_KEYS == 0);
    const palette& marks = *p_indexingData.i_specialPalette;
    // Each thread has its own search (it builds its cells as it goes) and its own room for a
    // cell's colors.
    colormatcher searches[2] = {colormatcher(marks, p_indexingData.i_colorSpace),
                                colormatcher(marks, p_indexingData.i_colorSpace)};
    struct cellcolors {
        color i_colors[CELL_KEYS];
        std::uint16_t i_offsets[CELL_KEYS];
        std::uint8_t i_entries[CELL_KEYS];
    };
    const std::unique_ptr<cellcolors[]> rooms(new cellcolors[2]);
    run_chunks_on_two_threads(NUM_KEYS / CHUNK_KEYS, [&](int p_worker, int p_chunk) {
        colormatcher& search = searches[p_worker];
        cellcolors& room = rooms[static_cast<std::size_t>(p_worker)];
        for (int cell = 0; cell < CHUNK_KEYS / CELL_KEYS; ++cell) {
            const std::uint32_t firstKey =
                static_cast<std::uint32_t>(p_chunk) * CHUNK_KEYS + static_cast<std::uint32_t>(cell) * CELL_KEYS;
            std::uint8_t* const entries = p_entries + firstKey;
            int count = 0;
            for (int at = 0; at < CELL_KEYS; at += 8) {
                // Most colors of a table do not occur: eight slots are looked at in one word.
                std::uint64_t word;
                std::memcpy(&word, entries + at, sizeof word);
                if (word == 0)
                    continue;
                for (int k = at; k < at + 8; ++k) {
                    if (entries[k] != 0) {
                        room.i_colors[count] = key_color(firstKey + static_cast<std::uint32_t>(k));
                        room.i_offsets[count] = static_cast<std::uint16_t>(k);
                        ++count;
                    }
                }
            }
            search.find_in_cell(room.i_colors, count, room.i_entries);
            for (int k = 0; k < count; ++k)
                entries[room.i_offsets[k]] = room.i_entries[k];
        }
    });
}

// The pixels p_first up to p_end (in memory order) of the result, with their earlier values.
class pixelrange {
public:
    pixelrange(bitmap& p_image, long long p_first, long long p_end) : i_image(p_image), i_first(p_first), i_end(p_end)
    {
    }

    // Calls p_visit(bytes, count) for each piece of a row in the range, in order.
    template <typename Visit>
    void for_each_piece(long long p_first, long long p_end, Visit&& p_visit) const
    {
        const std::size_t stride = static_cast<std::size_t>(i_image.stride());
        for_each_row_piece(i_image.width(), p_first, p_end, [&](int p_row, int p_firstX, int p_count) {
            p_visit(i_image.pixel_bytes() + static_cast<std::size_t>(p_row) * stride + p_firstX, p_count);
            return true;
        });
    }
    // Keeps the range's bytes as they are now.
    void keep()
    {
        i_kept.resize(static_cast<std::size_t>(i_end - i_first));
        std::size_t offset = 0;
        for_each_piece(i_first, i_end, [&](const std::uint8_t* p_bytes, int p_count) {
            std::memcpy(i_kept.data() + offset, p_bytes, static_cast<std::size_t>(p_count));
            offset += static_cast<std::size_t>(p_count);
        });
    }
    // Puts back the kept bytes (or zeros, when none were kept) of pixels p_from up to p_to.
    void put_back(long long p_from, long long p_to)
    {
        std::size_t offset = static_cast<std::size_t>(p_from - i_first);
        for_each_piece(p_from, p_to, [&](std::uint8_t* p_bytes, int p_count) {
            if (i_kept.empty())
                std::memset(p_bytes, 0, static_cast<std::size_t>(p_count));
            else
                std::memcpy(p_bytes, i_kept.data() + offset, static_cast<std::size_t>(p_count));
            offset += static_cast<std::size_t>(p_count);
        });
    }

private:
    bitmap& i_image;
    long long i_first;
    long long i_end;
    std::vector<std::uint8_t> i_kept;
};

// Writes the entry of every source pixel from the entry table, the first half of the pixels here
// and the second half on a second thread. The monitor hears of the pixels in memory order with the
// calls of a pixel-by-pixel loop, and a cancel leaves the result as that loop would have left it:
// indexed up to the pixel of the poll that asked to stop, as it was from there on. Returns false
// when the monitor asked to cancel.
bool index_in_two_halves(indexingdata& p_indexingData, const std::uint8_t* p_entries)
{
    const bitmap& source = *p_indexingData.i_sourceBitmap;
    bitmap& result = *p_indexingData.i_finalBitmap;
    const long long total = static_cast<long long>(source.width()) * source.height();
    const long long middle = total / 2;
    std::uint8_t* const out = result.pixel_bytes();
    const std::size_t outStride = static_cast<std::size_t>(result.stride());
    auto piece_bytes = [&](int p_row, int p_firstX) {
        return out + static_cast<std::size_t>(p_row) * outStride + static_cast<std::size_t>(p_firstX);
    };
    auto index_piece = [&](int p_row, int p_firstX, const std::uint32_t* p_keys, int p_count) {
        std::uint8_t* const pixels = piece_bytes(p_row, p_firstX);
        for (int x = 0; x < p_count; ++x)
            pixels[x] = p_entries[p_keys[x]];
    };

    progressmonitor* const monitor = p_indexingData.i_progressMonitor;
    std::optional<pixelprogress> progress;
    if (monitor != nullptr)
        progress.emplace(*monitor, p_indexingData.i_numPixels);
    // A cancel puts back what the second thread wrote past the stopping pixel: zeros in a new
    // image, the earlier indices in a reused one.
    pixelrange secondHalf(result, middle, total);
    if (progress && p_indexingData.i_finalBitmapReused)
        secondHalf.keep();

    std::atomic<bool> stop{false};
    long long secondDone = middle;
    sidethread second([&] {
        std::vector<std::uint32_t> keys;
        visit_source_key_spans(source, middle, total, keys,
                               [&](int p_row, int p_firstX, const std::uint32_t* p_keys, int p_count) {
                                   index_piece(p_row, p_firstX, p_keys, p_count);
                                   secondDone += p_count;
                                   return !stop.load(std::memory_order_relaxed);
                               });
    });

    std::vector<std::uint32_t> keys;
    std::vector<std::uint8_t> earlier;
    const bool firstDone = visit_source_key_spans(
        source, 0, middle, keys, [&](int p_row, int p_firstX, const std::uint32_t* p_keys, int p_count) {
            // The piece is written at once and reported pixel by pixel after; a cancel within it
            // puts back the pixels after the one that was polled. A cancel comes only with a
            // report, so the earlier bytes are kept only for a piece that holds one.
            if (!progress || !progress->reports_within(p_count)) {
                index_piece(p_row, p_firstX, p_keys, p_count);
                return !progress || progress->pixels_done(p_count);
            }
            std::uint8_t* const pixels = piece_bytes(p_row, p_firstX);
            earlier.assign(pixels, pixels + p_count);
            index_piece(p_row, p_firstX, p_keys, p_count);
            const int before = progress->done();
            if (progress->pixels_done(p_count))
                return true;
            const int indexed = progress->done() - before;
            std::memcpy(pixels + indexed, earlier.data() + indexed, static_cast<std::size_t>(p_count - indexed));
            return false;
        });
    if (!firstDone)
        stop.store(true, std::memory_order_relaxed);
    second.join();
    if (!firstDone) {
        secondHalf.put_back(middle, secondDone);
        return false;
    }
    if (progress && !progress->pixels_done(static_cast<int>(total - middle))) {
        secondHalf.put_back(progress->done(), total);
        return false;
    }
    return true;
}

}  // namespace

void index_index_each_pixel(indexingdata& p_indexingData)
{
    indexingdata& data = p_indexingData;
    progressmonitor* const monitor = data.i_progressMonitor;
    if (monitor != nullptr) {
        monitor->add_message("Indexing each pixel...");
        monitor->set_progress(0, data.i_numPixels);
    }

    // The entry of a pixel depends only on its color: with the counting step's tables at hand,
    // find the entry of every distinct color once, before the scan, and keep it in the tables'
    // memory.
    bool completed;
    if (data.i_colorCounts.is_allocated()) {
        std::uint8_t* const entries = data.i_colorCounts.byte_table();
        // The distinct colors are the colors that occur.
        if (data.i_uniqueLabs.get() != nullptr) {
            find_entries_from_labs(data, entries);
            data.free_unique_colors();
        } else {
            find_entries(data, entries);
        }
        completed = index_in_two_halves(data, entries);
        data.i_colorCounts.release();
    } else {
        colormatcher search(*data.i_specialPalette, data.i_colorSpace);
        completed = index_pixel_by_pixel(data, [&](std::uint8_t p_red, std::uint8_t p_green, std::uint8_t p_blue) {
            return static_cast<std::uint8_t>(search.find(color(p_red, p_green, p_blue)));
        });
    }
    if (completed && monitor != nullptr)
        monitor->add_message("done.\n");
}

}  // namespace vendrix
