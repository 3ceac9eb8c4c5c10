/* Vendrix's C interface (libvendrix.so.1): reduce images to 8-bit images that share one palette of
 * 256 entries, exactly as vendrix-reduce does, from any program that can call C.
 *
 * A reduction is a request: create one, add its sources (image files or pixels in memory), give
 * the starting colors, the marks of the entries and the options, reduce, then read or save each
 * result. One source is reduced alone (as "vendrix-reduce SOURCE OUTPUT"); several are reduced to
 * one shared palette (as "vendrix-reduce -o DIR SOURCE..."). The results and saved files are the
 * bytes vendrix-reduce writes for the same sources and options.
 *
 * Every function but vendrix_request_free and vendrix_request_error_message returns an error
 * code: VENDRIX_OK (0) on success, else one of the VENDRIX_ERROR_ codes below, with a message
 * for people in vendrix_request_error_message (or, for the palette functions, in the caller's
 * buffer). A call that fails changes nothing but that message, with one exception: a reduction
 * that fails or is cancelled leaves no result.
 *
 * The library keeps no state outside the requests and calls back only on the thread that called
 * it. Different requests may be used on different threads at the same time; one request must
 * not be used by two threads at once.
 *
 * Build with: cc program.c $(pkg-config --cflags --libs vendrix)
 */
#ifndef VENDRIX_VENDRIX_H
#define VENDRIX_VENDRIX_H

#include <stddef.h>

#if defined(__GNUC__)
#define VENDRIX_API __attribute__((visibility("default")))
#else
#define VENDRIX_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Error codes. */
#define VENDRIX_OK 0
/* A null pointer, a value out of range (an entry of 256 or -1, a compression level of 10), a bad
 * range string, a buffer too small, or marks that leave no entry for the pixels. */
#define VENDRIX_ERROR_ARGUMENT 1
/* The call does not fit the request as it is: nothing to reduce yet, or no result yet. */
#define VENDRIX_ERROR_STATE 2
/* A file could not be read, was not understood, or could not be written. */
#define VENDRIX_ERROR_FILE 3
/* Memory ran out; the request stays usable. */
#define VENDRIX_ERROR_MEMORY 4
/* The progress callback asked to stop; no result is held. */
#define VENDRIX_ERROR_CANCELLED 5
/* The reduction itself failed (for example, sources too large together). */
#define VENDRIX_ERROR_FAILED 6

/* The marks of palette entries. An open entry ("Available") gets a color from the reduction; a
 * fixed one ("Don't Change") keeps its starting color and is used for the pixels nearest to it;
 * an unusable one ("Don't Use") keeps its color and no pixel uses it. */
#define VENDRIX_MARK_OPEN 0
#define VENDRIX_MARK_FIXED 1
#define VENDRIX_MARK_UNUSABLE 2

/* The layout of pixels in memory: bytes red, green, blue (and alpha, 0 transparent to 255
 * opaque) for each pixel, rows from the top. */
#define VENDRIX_PIXELS_RGB 3
#define VENDRIX_PIXELS_RGBA 4

/* Dithering: which entry each pixel gets once the palette is chosen, as vendrix-reduce --dither
 * names them. NONE gives each pixel its nearest entry; FS is serpentine Floyd-Steinberg error
 * diffusion; ORDERED a Bayer pattern mixing the entries around each pixel's color. A pixel of
 * exactly a usable entry's color keeps that entry, and transparent pixels take no part. */
#define VENDRIX_DITHER_NONE 0
#define VENDRIX_DITHER_FS 1
#define VENDRIX_DITHER_ORDERED 2

/* Color spaces, as vendrix-reduce --color-space names them: where the refinement measures the
 * error of its colors and each pixel gets its nearest entry (also within dithering and for a
 * palette given whole). OKLAB matches colors as people see them. */
#define VENDRIX_COLOR_SPACE_RGB 0
#define VENDRIX_COLOR_SPACE_OKLAB 1

/* Image file formats of results; BY_NAME takes the extension of the file name (.bmp, .pcx or
 * .png in any letter case). */
#define VENDRIX_IMAGE_BY_NAME 0
#define VENDRIX_IMAGE_BMP 1
#define VENDRIX_IMAGE_PCX 2
#define VENDRIX_IMAGE_PNG 3

/* Palette file formats; BY_NAME takes the extension of the file name as vendrix-reduce
 * --save-palette does (.act, .bmp, .pcx, .png, .gpl, .hex, .txt, else JASC-PAL). */
#define VENDRIX_PALETTE_BY_NAME 0
#define VENDRIX_PALETTE_JASC 1 /* JASC-PAL text */
#define VENDRIX_PALETTE_RIFF 2 /* Microsoft RIFF PAL */
#define VENDRIX_PALETTE_ACT 3  /* Adobe color table */
#define VENDRIX_PALETTE_BMP 4  /* a 16 x 16 BMP picture of the colors */
#define VENDRIX_PALETTE_PCX 5  /* a 16 x 16 PCX picture of the colors */
#define VENDRIX_PALETTE_PNG 6  /* a 16 x 16 PNG picture of the colors */
#define VENDRIX_PALETTE_GPL 7  /* GIMP palette */
#define VENDRIX_PALETTE_HEX 8  /* one RRGGBB line per entry */
#define VENDRIX_PALETTE_TXT 9  /* Paint.NET palette */

/* A reduction request; opaque. */
typedef struct vendrix_request vendrix_request;

/* Called during vendrix_request_reduce with the part of the run done so far, from 0 to 1 (it
 * never goes back), on the calling thread. Return 0 to go on, anything else to cancel the run.
 * It must not call the library with the same request. */
typedef int (*vendrix_progress_callback)(double fraction, void* user);

/* Creates an empty request in *request: no source, all 256 entries open and black, no
 * transparent entry, no refinement, no progress callback, PNG compression level 6. */
VENDRIX_API int vendrix_request_new(vendrix_request** request);

/* Frees a request and everything it holds; a null pointer is ignored. */
VENDRIX_API void vendrix_request_free(vendrix_request* request);

/* The message of the last call on this request that failed, for people (a file's errors start
 * with the file's name); empty after a call that succeeded. Valid until the next call with the
 * request. A null request gives an empty text. */
VENDRIX_API const char* vendrix_request_error_message(const vendrix_request* request);

/* Adds an image file to reduce: BMP or PCX at 8, 16, 24 or 32 bits per pixel, or any PNG,
 * recognised by content. The file is read by vendrix_request_reduce (so its errors come from
 * there, VENDRIX_ERROR_FILE naming the file). Adding a source drops the results of an earlier
 * reduction. */
VENDRIX_API int vendrix_request_add_file(vendrix_request* request, const char* path);

/* Adds pixels in memory to reduce, copied at once: height rows from the top, each of width
 * pixels in the given layout (VENDRIX_PIXELS_RGB or VENDRIX_PIXELS_RGBA) starting stride bytes
 * after the previous row's start. The name (may be null: "image N", counted from 1) stands for
 * the pixels in messages. Pixels with alpha below 128 are transparent when a transparent entry
 * is set. Adding a source drops the results of an earlier reduction. */
VENDRIX_API int vendrix_request_add_pixels(vendrix_request* request, const char* name, const unsigned char* pixels,
                                           int width, int height, size_t stride, int layout);

/* Sets the starting colors: count (0 to 256) red, green, blue triples for entries 0 to count-1;
 * entries from count on become black. Fixed and unusable entries keep these colors. */
VENDRIX_API int vendrix_request_set_colors(vendrix_request* request, const unsigned char* rgb, int count);

/* Sets the starting colors from a palette file of any format vendrix-reduce --palette reads
 * (JASC-PAL, RIFF PAL, ACT, BMP, PCX, PNG, GIMP, hex or Paint.NET, recognised by content). */
VENDRIX_API int vendrix_request_load_palette(vendrix_request* request, const char* path);

/* Marks entry (0 to 255) with mark (VENDRIX_MARK_OPEN, _FIXED or _UNUSABLE). A change that
 * would leave every entry unusable is refused. */
VENDRIX_API int vendrix_request_set_mark(vendrix_request* request, int entry, int mark);

/* Marks the entries of a range string as vendrix-reduce --fixed and --unusable take it
 * ("0-15,255": entries and inclusive ranges, 0 to 255, separated by commas, no blanks). A later
 * mark replaces an earlier one. A change that would leave every entry unusable is refused. */
VENDRIX_API int vendrix_request_set_marks(vendrix_request* request, const char* ranges, int mark);

/* Sets the entry (0 to 255) that source pixels with alpha below 128 become, as vendrix-reduce
 * --transparent does: no other pixel uses it, and a PNG result marks it transparent. -1 (the
 * start) sets none: transparent pixels are then reduced by their colors, as if opaque. */
VENDRIX_API int vendrix_request_set_transparent(vendrix_request* request, int entry);

/* Refines the new colors (nonzero) or not (0, the start), as vendrix-reduce --refine: closer to
 * the sources, a little slower. */
VENDRIX_API int vendrix_request_set_refine(vendrix_request* request, int refine);

/* Sets the dithering (VENDRIX_DITHER_NONE at the start), as vendrix-reduce --dither,
 * --dither-level and --dither-matrix: level 0 to 100 (for FS the share of the error carried on,
 * for ORDERED the strength of the pattern; 0 is no dithering; 100 at the start) and matrix_size
 * 2, 4 or 8 (the side of the ORDERED pattern; 8 at the start). Any other value is refused. */
VENDRIX_API int vendrix_request_set_dither(vendrix_request* request, int method, int level, int matrix_size);

/* Sets the color space (VENDRIX_COLOR_SPACE_RGB at the start), as vendrix-reduce --color-space.
 * Any other value is refused. */
VENDRIX_API int vendrix_request_set_color_space(vendrix_request* request, int space);

/* Tile sub-palettes, as vendrix-reduce --tile-palettes, --palette-size and --tile-size: every
 * tile of tile_width x tile_height pixels (1 to 1024 each) takes its indices from one of
 * tile_palettes (1 to 16) sub-palettes of palette_size entries, sub-palette k being entries
 * k * palette_size to k * palette_size + palette_size - 1, at most 256 entries together; the
 * transparent entry is then the local entry of every sub-palette. tile_palettes 0 (the start)
 * turns them off. vendrix_request_reduce refuses with VENDRIX_ERROR_ARGUMENT a source that is no
 * whole number of tiles, or a transparent entry past the sub-palette's size. */
VENDRIX_API int vendrix_request_set_tiles(vendrix_request* request, int tile_palettes, int palette_size, int tile_width,
                                          int tile_height);

/* Every written color on the levels of a smaller color depth, as vendrix-reduce --color-depth:
 * 15, 12, 9 or 6 bits per color; 24 (the start) for 8 bits per channel. */
VENDRIX_API int vendrix_request_set_color_depth(vendrix_request* request, int bits_per_color);

/* No color may change (nonzero) or colors may (0, the start), as vendrix-reduce --strict: when
 * the tiles' colors cannot be packed, or without tiles a source color is no usable entry's color,
 * vendrix_request_reduce fails with VENDRIX_ERROR_FAILED and a message naming them. */
VENDRIX_API int vendrix_request_set_strict(vendrix_request* request, int strict);

/* Sets the callback that vendrix_request_reduce reports its progress to (null for none), and
 * the pointer it passes along. */
VENDRIX_API int vendrix_request_set_progress(vendrix_request* request, vendrix_progress_callback callback, void* user);

/* Sets the zlib level (0 none, 1 fastest ... 9 smallest; 6 at the start) of PNG results. */
VENDRIX_API int vendrix_request_set_png_compression(vendrix_request* request, int level);

/* Reads the sources not read yet and reduces them: one source alone, several to one shared
 * palette. On success the request holds one result per source, in the order they were added,
 * until the next reduction or added source. Refused with VENDRIX_ERROR_ARGUMENT when the
 * transparent entry is the only entry not unusable. Returns VENDRIX_ERROR_CANCELLED when the
 * progress callback asked to stop, with no result held. */
VENDRIX_API int vendrix_request_reduce(vendrix_request* request);

/* The number of results held in *count: the number of sources after a reduction, else 0. */
VENDRIX_API int vendrix_request_result_count(vendrix_request* request, int* count);

/* The size in pixels of result index (0 to count-1); either pointer may be null. */
VENDRIX_API int vendrix_request_result_size(vendrix_request* request, int index, int* width, int* height);

/* Copies the palette entry of every pixel of result index into indices: one byte per pixel,
 * rows from the top, each row starting stride (at least the width) bytes after the previous
 * one. size is the buffer's size in bytes, at least stride * (height - 1) + width. */
VENDRIX_API int vendrix_request_result_indices(vendrix_request* request, int index, unsigned char* indices, size_t size,
                                               size_t stride);

/* Copies the final palette, shared by every result, into rgb: 256 red, green, blue triples. */
VENDRIX_API int vendrix_request_result_palette(vendrix_request* request, unsigned char rgb[768]);

/* The transparent entry of the results in *entry, or -1 when they have none. */
VENDRIX_API int vendrix_request_result_transparent(vendrix_request* request, int* entry);

/* Writes result index to path as an 8-bit BMP, PCX or PNG (format: a VENDRIX_IMAGE_ code). The
 * file is written under a temporary name beside it and renamed over it when complete: a failed
 * save leaves an earlier file intact. */
VENDRIX_API int vendrix_request_save_result(vendrix_request* request, int index, const char* path, int format);

/* Writes the final palette to path (format: a VENDRIX_PALETTE_ code), as safely as
 * vendrix_request_save_result writes an image. */
VENDRIX_API int vendrix_request_save_palette(vendrix_request* request, const char* path, int format);

/* How close result index is to its source, as vendrix-reduce --stats prints it: the PSNR in dB
 * (infinite for an exact result), the mean and largest RGB distance of a pixel to its source
 * color, and the number of palette entries the result uses. Transparent pixels are left out when
 * the results have a transparent entry. Index -1 measures all sources against all results as one
 * image. Any of the pointers may be null. */
VENDRIX_API int vendrix_request_stats(vendrix_request* request, int index, double* psnr, double* mean_error,
                                      double* largest_error, int* entries_used);

/* Reads the 256 colors of a palette file, as vendrix_request_load_palette does, into rgb (256
 * red, green, blue triples). On failure a message goes to message (message_size bytes, ending
 * with a zero byte, cut short when longer) unless message is null. */
VENDRIX_API int vendrix_palette_load(const char* path, unsigned char rgb[768], char* message, size_t message_size);

/* Writes 256 colors (red, green, blue triples) to a palette file (format: a VENDRIX_PALETTE_
 * code), as vendrix_request_save_palette does; messages as vendrix_palette_load. */
VENDRIX_API int vendrix_palette_save(const unsigned char rgb[768], const char* path, int format, char* message,
                                     size_t message_size);

#ifdef __cplusplus
}
#endif

#endif /* VENDRIX_VENDRIX_H */
