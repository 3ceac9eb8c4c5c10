/* Reduces tileset images to one shared palette with libvendrix: each result goes to OUT_DIR as a
 * PNG named after its source, the palette to PALETTE (its format by the extension), and how close
 * each result is to its source goes to standard output as vendrix-reduce --stats prints it.
 *
 *   reduce_tilesets [--palette FILE] [--fixed RANGES] PALETTE OUT_DIR SOURCE...
 *
 * --palette starts from the colors of a palette file; --fixed keeps entries such as 0-15 as they
 * are there. Build: cc reduce_tilesets.c $(pkg-config --cflags --libs vendrix)
 */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vendrix/vendrix.h>

/* Shows the progress on standard error, a line per tenth of the run. */
static int show_progress(double fraction, void* user)
{
    int* tenths = (int*)user;
    while (*tenths < (int)(fraction * 10)) {
        ++*tenths;
        fprintf(stderr, "%d%%\n", *tenths * 10);
    }
    return 0; /* nonzero would cancel */
}

/* One line of the stats, with two decimals or "inf" for an exact result. */
static void print_value(const char* indent, const char* label, double value, const char* unit)
{
    if (isinf(value))
        printf("%s%s: inf%s\n", indent, label, unit);
    else
        printf("%s%s: %.2f%s\n", indent, label, value, unit);
}

/* The stats of result index (-1: all together), under a heading when one is given. */
static int print_stats(vendrix_request* request, int index, const char* heading)
{
    const char* indent = heading != NULL ? "    " : "";
    double psnr, mean, largest;
    int used;
    int status = vendrix_request_stats(request, index, &psnr, &mean, &largest, &used);
    if (status != VENDRIX_OK)
        return status;
    if (heading != NULL)
        printf("%s:\n", heading);
    print_value(indent, "PSNR", psnr, " dB");
    print_value(indent, "mean color error", mean, "");
    print_value(indent, "largest color error", largest, "");
    printf("%sentries used: %d\n", indent, used);
    return VENDRIX_OK;
}

/* OUT_DIR/NAME.png for the source at path. */
static char* result_path(const char* folder, const char* path)
{
    const char* name = strrchr(path, '/') != NULL ? strrchr(path, '/') + 1 : path;
    const char* dot = strrchr(name, '.');
    size_t length = dot != NULL && dot != name ? (size_t)(dot - name) : strlen(name);
    char* result = malloc(strlen(folder) + 1 + length + 5);
    if (result != NULL)
        sprintf(result, "%s/%.*s.png", folder, (int)length, name);
    return result;
}

int main(int argc, char** argv)
{
    const char* startColors = NULL;
    const char* fixed = NULL;
    vendrix_request* request = NULL;
    int first = 1, tenths = 0, count = 0, status, k;

    for (; first + 1 < argc && strncmp(argv[first], "--", 2) == 0; first += 2) {
        if (strcmp(argv[first], "--palette") == 0)
            startColors = argv[first + 1];
        else if (strcmp(argv[first], "--fixed") == 0)
            fixed = argv[first + 1];
        else
            break;
    }
    if (argc - first < 3) {
        fprintf(stderr, "usage: reduce_tilesets [--palette FILE] [--fixed RANGES] PALETTE OUT_DIR SOURCE...\n");
        return 2;
    }

    status = vendrix_request_new(&request);
    if (status != VENDRIX_OK) {
        fprintf(stderr, "reduce_tilesets: cannot create a request (error %d)\n", status);
        return 1;
    }
    if (startColors != NULL)
        status = vendrix_request_load_palette(request, startColors);
    if (status == VENDRIX_OK && fixed != NULL)
        status = vendrix_request_set_marks(request, fixed, VENDRIX_MARK_FIXED);
    for (k = first + 2; status == VENDRIX_OK && k < argc; ++k)
        status = vendrix_request_add_file(request, argv[k]);
    if (status == VENDRIX_OK)
        status = vendrix_request_set_progress(request, show_progress, &tenths);
    if (status == VENDRIX_OK)
        status = vendrix_request_reduce(request);
    if (status == VENDRIX_OK)
        status = vendrix_request_result_count(request, &count);
    for (k = 0; status == VENDRIX_OK && k < count; ++k) {
        char* path = result_path(argv[first + 1], argv[first + 2 + k]);
        if (path == NULL) {
            fprintf(stderr, "reduce_tilesets: out of memory\n");
            vendrix_request_free(request);
            return 1;
        }
        status = vendrix_request_save_result(request, k, path, VENDRIX_IMAGE_PNG);
        free(path);
    }
    if (status == VENDRIX_OK)
        status = vendrix_request_save_palette(request, argv[first], VENDRIX_PALETTE_BY_NAME);

    /* With one source, vendrix-reduce prints its lines alone; with several, each image's under its
     * name, then those of all of them together. */
    if (status == VENDRIX_OK && count == 1)
        status = print_stats(request, 0, NULL);
    for (k = 0; status == VENDRIX_OK && count > 1 && k < count; ++k)
        status = print_stats(request, k, argv[first + 2 + k]);
    if (status == VENDRIX_OK && count > 1) {
        char heading[32];
        sprintf(heading, "all %d images", count);
        status = print_stats(request, -1, heading);
    }

    if (status != VENDRIX_OK)
        fprintf(stderr, "reduce_tilesets: %s\n", vendrix_request_error_message(request));
    vendrix_request_free(request);
    return status == VENDRIX_OK ? 0 : 1;
}
