#pragma once
// PNG row filters: undoing them when reading, choosing and applying them when writing.
#include <cstddef>
#include <cstdint>

namespace vendrix {

// The five filter types a PNG row may start with.
enum png_filter : std::uint8_t {
    png_filter_none = 0,
    png_filter_sub,
    png_filter_up,
    png_filter_average,
    png_filter_paeth
};

// Undoes filter p_filter on the p_length bytes of p_row in place, given the row above as it was
// before filtering (all zero for the first row of an image or pass); p_pixelBytes is the size of a
// whole pixel in bytes (1 for pixels under a byte). False for a filter type over 4.
bool unfilter_png_row(std::uint8_t p_filter, std::uint8_t* p_row, const std::uint8_t* p_above, std::size_t p_length,
                      std::size_t p_pixelBytes);
// As unfilter_png_row for bytes p_from up to p_to of the row, the bytes before p_from already
// undone; both are whole pixels from the row's start. Two threads may undo two such spans of a
// row, one after the other's end: a call reads and writes no byte of the row outside its span but
// the pixel before it.
bool unfilter_png_span(std::uint8_t p_filter, std::uint8_t* p_row, const std::uint8_t* p_above, std::size_t p_from,
                       std::size_t p_to, std::size_t p_pixelBytes);
// Undoes Paeth on the span p_from up to p_to of two rows one after the other, p_second's row
// above being p_first (after undoing) and p_first's p_above, as two unfilter_png_span calls would.
void unfilter_png_paeth_pair(std::uint8_t* p_first, std::uint8_t* p_second, const std::uint8_t* p_above,
                             std::size_t p_from, std::size_t p_to, std::size_t p_pixelBytes);
// The same for four rows one after the other, p_rows[k]'s row above being p_rows[k - 1].
void unfilter_png_paeth_four(std::uint8_t* const* p_rows, const std::uint8_t* p_above, std::size_t p_from,
                             std::size_t p_to, std::size_t p_pixelBytes);
// The plain form of unfilter_png_row, one byte at a time; the tests hold the other against it.
bool unfilter_png_row_plain(std::uint8_t p_filter, std::uint8_t* p_row, const std::uint8_t* p_above,
                            std::size_t p_length, std::size_t p_pixelBytes);

// Writes into p_out (p_length bytes) row p_row filtered with p_filter against p_above.
void filter_png_row(std::uint8_t p_filter, const std::uint8_t* p_row, const std::uint8_t* p_above, std::uint8_t* p_out,
                    std::size_t p_length, std::size_t p_pixelBytes);
// The filter a writer of samples picks for a row: the one whose bytes, read as signed, add up to
// the smallest sum of magnitudes (the first such in filter order).
std::uint8_t choose_png_filter(const std::uint8_t* p_row, const std::uint8_t* p_above, std::size_t p_length,
                               std::size_t p_pixelBytes, std::uint8_t* p_scratch);

}  // namespace vendrix
