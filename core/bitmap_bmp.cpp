// Loading and saving dispatch, and the BMP reader and writer.
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "bitmap.h"
#include "byte_order.h"
#include "file_reading.h"
#include "file_version.h"
#include "imagefiletype.h"
#include "itos.h"
#include "pixelprogress.h"
#include "replacing_file.h"

namespace vendrix {

namespace {

// How much of a BMP's pixel array a load with a monitor reads between two polls.
constexpr std::size_t READ_PIECE = std::size_t(4) << 20;

// Maps a biCompression value to its Windows constant name for the unsupported-compression message;
// values above 5 give "unknown", so any header value still yields readable text.
const char* compression_name(std::uint32_t p_compression)
{
    switch (p_compression) {
    case 0: return "BI_RGB";
    case 1: return "BI_RLE8";
    case 2: return "BI_RLE4";
    case 3: return "BI_BITFIELDS";
    case 4: return "BI_JPEG";
    case 5: return "BI_PNG";
    default: return "unknown";
    }
}

}  // namespace

// Same load as with a monitor, but with no progress reports and no way to cancel.
void bitmap::create_load(const std::string& p_bitmapFileName)
{
    create_load(p_bitmapFileName, nullptr);
}

void bitmap::create_load(const std::string& p_bitmapFileName, progressmonitor* p_progressMonitor)
{
    // A created bitmap is refused before the file is opened, so its image stays intact; to replace
    // an image in use, load into a second bitmap and swap() them once it has loaded.
    if (i_created)
        throw error(error::already_created, "Unable to create this bitmap because it is already created.",
                    "bitmap::create_load\n"
                    "\tThis bitmap is already marked as created.\n"
                    "\tUnable to load or create this bitmap.\n");

    // Another program may write the file while it is read: the watch tells.
    const version_watch watch(p_bitmapFileName);
    std::ifstream file(p_bitmapFileName, std::ios::binary | std::ios::in);
    // clang-format off
    if (!file.is_open())
        throw error(error::open_failed, "Failed to open the file " + p_bitmapFileName + ".",
                    "bitmap::create_load\n"
                    "\tFailed to open the input file.\n"
                    "\tFilename: " + p_bitmapFileName + "\n"
                    "\tUnable to load or create this bitmap.\n");
    // clang-format on

    std::uint8_t magic[IMAGE_SIGNATURE_BYTES] = {};
    // A file shorter than the signature gives fewer bytes; got passes the real count so
    // image_file_type judges only bytes that exist, and the zeroed rest of magic cannot match by
    // chance.
    const std::size_t got = read_at(file, 0, magic, sizeof magic);
    // Rewinding also clears the end-of-file state a short file leaves behind, before the stream is
    // handed to a reader.
    file.seekg(0, std::ios::beg);

    // A reader's error is held rather than let through, so the file is closed and destroy() runs
    // before it is rethrown.
    error held;
    bool failed = false;
    try {
        // An unknown signature gives an empty optional, which equals none of the three types and
        // so falls to the final else.
        const std::optional<FileType> type = image_file_type(magic, got);
        if (type == bmp_file)
            create_load_bitmap(file, p_bitmapFileName, p_progressMonitor);
        else if (type == png_file)
            create_load_png(file, p_bitmapFileName, p_progressMonitor);
        else if (type == pcx_file)
            create_load_pcx(file, p_bitmapFileName, p_progressMonitor);
        // clang-format off
        else
            throw error(error::failed, "Not a known file type.",
                        "bitmap::create_load\n"
                        "The file to be loaded did not match any known file types.\n"
                        "Filename: " + p_bitmapFileName + "\n"
                        "Known file types are Bitmap, PCX and PNG.\n"
                        "Unable to load this file.\n");
        // clang-format on
    } catch (const error& caught) {
        held = caught;
        failed = true;
    }
    file.close();
    // clang-format off
    if (!failed && i_created && !watch.unchanged()) {
        // Checked only after a load that ended created: a cancelled load leaves the bitmap not
        // created and returns normally, without this check.
        held = error(error::failed, "The file " + p_bitmapFileName + " changed while it was read.",
                     "bitmap::create_load\n"
                     "\tThe file was written, truncated or replaced while it was read, so the pixels may\n"
                     "\tmix two versions of it.\n"
                     "\tFilename: " + p_bitmapFileName + "\n"
                     "\tUnable to load or create this bitmap.\n");
        failed = true;
    }
    // clang-format on
    if (failed) {
        // Any partly built image is discarded, so a failed load leaves this bitmap not created, as
        // it was on entry.
        destroy();
        throw held;
    }
}

void bitmap::create_load_bitmap(std::ifstream& p_bitmapFile, const std::string& p_bitmapFileName,
                                progressmonitor* p_progressMonitor)
{
    // Shared pieces of every debug message this reader throws.
    const std::string location = "bitmap::create_load_bitmap\n";
    const std::string nameLine = "\tFilename: " + p_bitmapFileName + "\n";
    const std::string consequence = "\tUnable to load or create this bitmap.\n";

    std::uint8_t fileHeaderBytes[BITMAPFILEHEADER_SIZE] = {};
    // A short file leaves the buffer zero, so a file too small for a header fails the signature
    // check below instead of being decoded from leftover bytes.
    read_at(p_bitmapFile, 0, fileHeaderBytes, sizeof fileHeaderBytes);
    const BITMAPFILEHEADER fileHeader = decode_file_header(fileHeaderBytes);
    // The same signature value save_as_bitmap writes.
    if (fileHeader.bfType != 0x4D42)
        throw error(error::failed, "Not a valid bitmap file.",
                    location + "\tNot a valid bitmap file.\n" + "\tBitmap file header check failed.\n" + nameLine +
                        consequence);

    std::uint8_t infoHeaderBytes[BITMAPINFOHEADER_SIZE] = {};
    // Only the first 40 bytes of the info header are decoded; a longer header (biSize above 40)
    // has its extra fields skipped, and the palette offset below uses the full biSize.
    read_at(p_bitmapFile, BITMAPFILEHEADER_SIZE, infoHeaderBytes, sizeof infoHeaderBytes);
    BITMAPINFOHEADER info = decode_info_header(infoHeaderBytes);
    // clang-format off
    if (info.biSize < BITMAPINFOHEADER_SIZE)
        throw error(error::failed, "Unsupported bitmap.",
                    location + "\tUnsupported bitmap.\n" +
                        "\tImage header size isn't big enough to match a BITMAPINFOHEADER.  Must be at least 40.\n" +
                        "\tHeader Size: " + std::to_string(info.biSize) + "\n" + nameLine + consequence);
    // clang-format on

    // Negating INT_MIN is not representable in 32 bits; work in 64.
    bool topDown = false;
    // For example, biHeight -600 marks a top-down file of 600 rows; biHeight INT_MIN gives
    // 2147483648, which the check below rejects.
    std::int64_t height = info.biHeight;
    if (height < 0) {
        topDown = true;
        height = -height;
    }
    // clang-format off
    if (info.biWidth <= 0 || height <= 0 || height > 0x7FFFFFFF)
        throw error(error::failed, "Bad bitmap dimensions.",
                    location + "\tBitmap dimensions are bad.\n" + "\tWidth: " + itos(info.biWidth) + "\n" +
                        "\tHeight: " + std::to_string(height) + "\n" + nameLine + consequence);
    if (!valid_bits_per_pixel(info.biBitCount))
        throw error(error::failed, "Bad bitmap bit color count.",
                    location + "\tBitmap bit count (bits per pixel) is bad.\n" +
                        "\tExpected either: 1, 4, 8, 16, 24, or 32.\n" + "\tBit Count: " + itos(info.biBitCount) +
                        "\n" + nameLine + consequence);
    // clang-format on
    // "unsuported" is part of the message text, kept word for word.
    // clang-format off
    if (info.biCompression != BI_RGB)
        throw error(error::failed, "Compressed bitmaps unsupported.",
                    location + "\tThis bitmap is compressed.  Loading of compressed bitmaps is unsuported.\n" +
                        "\tCompression: (" + std::to_string(info.biCompression) + ") " +
                        compression_name(info.biCompression) + "\n" + nameLine + consequence);
    // clang-format on

    const error noStorage(error::failed, "Failed to create the DIB section for the bitmap.",
                          location + "\tFailed to create the DIB section.\n" + "\tUnable to create this bitmap.\n");
    // biSize is kept before the header is normalised, since the palette offset depends on the
    // file's header size.
    const int bits = info.biBitCount;
    const std::uint32_t fileHeaderSize = info.biSize;
    BITMAPINFOHEADER* header = allocate_info(bits);
    if (header == nullptr)
        throw noStorage;
    *header = info;
    // The stored header always has biSize 40 and a positive height, whatever the file held, so
    // save_as_bitmap writes a plain bottom-up header.
    header->biSize = BITMAPINFOHEADER_SIZE;
    header->biHeight = static_cast<std::int32_t>(height);

    // The color table follows the file's full info header, at the file header's size plus biSize;
    // the read is skipped when the depth has no entries.
    const int entries = palette_entries(bits);
    if (entries > 0)
        read_at(p_bitmapFile, BITMAPFILEHEADER_SIZE + static_cast<std::uint64_t>(fileHeaderSize), header + 1,
                sizeof(RGBQUAD) * entries);

    // All sizes are in 64 bits, since width, height and bits can multiply past 32 bits; for
    // example, width 3 at 24 bits gives (72 + 31) / 32 * 4 = 12 bytes per row.
    const std::uint64_t rowBytes = stride_for(info.biWidth, bits);
    const std::uint64_t arrayBytes = rowBytes * static_cast<std::uint64_t>(height);
    const std::uint64_t pixels = static_cast<std::uint64_t>(info.biWidth) * static_cast<std::uint64_t>(height);
    std::uint8_t* pixelBytes = nullptr;
    HBITMAP handle = nullptr;
    // A header claiming more than MAX_PIXEL_COUNT pixels fails as noStorage without asking for the
    // memory.
    if (pixels <= MAX_PIXEL_COUNT)
        handle = CreateDIBSection(arrayBytes, &pixelBytes);
    // Nothing owns the header yet, so it is freed here before the throw.
    if (handle == nullptr) {
        ::operator delete(header);
        throw noStorage;
    }

    std::size_t got = 0;
    // got counts the bytes actually read; the top-down step below uses it to tell how many rows
    // hold data.
    if (p_progressMonitor == nullptr) {
        got = read_at(p_bitmapFile, fileHeader.bfOffBits, pixelBytes, static_cast<std::size_t>(arrayBytes));
    } else {
        // Rows in pieces of about READ_PIECE bytes, with progress and a poll between pieces. A
        // short piece is where the file ends: the rest stays zero, as after one whole read.
        const std::size_t stride = static_cast<std::size_t>(rowBytes);
        const int rows = static_cast<int>(height);
        // For example, rows of 12000 bytes give 4 MiB / 12000 = 349 rows per piece; a row wider
        // than READ_PIECE still reads one row at a time.
        const int rowsPerPiece = static_cast<int>(std::max<std::size_t>(1, READ_PIECE / stride));
        pixelprogress progress(*p_progressMonitor, rows);
        for (int row = 0; row < rows;) {
            const int count = std::min(rowsPerPiece, rows - row);
            const std::size_t offset = static_cast<std::size_t>(row) * stride;
            const std::size_t want = static_cast<std::size_t>(count) * stride;
            const std::size_t read = read_at(p_bitmapFile, fileHeader.bfOffBits + offset, pixelBytes + offset, want);
            got += read;
            row += count;
            // On cancel the DIB and header are freed and the method returns with no member set,
            // which create_load treats as a cancelled load rather than an error.
            if (!progress.pixels_done(count)) {
                DeleteObject(handle);
                ::operator delete(header);
                return;
            }
            // Progress for a short piece is reported before the loop ends, so the monitor sees
            // every row that was read.
            if (read < want)
                break;
        }
    }

    // Rows were read in file order, so a top-down file has its top row at memory row 0; swapping
    // row i with row height-1-i restores the bottom-up layout.
    if (topDown) {
        const std::size_t stride = static_cast<std::size_t>(rowBytes);
        std::vector<std::uint8_t> swapRow(stride);
        // Rows the file did not reach are zero, and so is every pair of rows from the first of
        // them on: only the rows read need moving, so a short file claiming a huge height does
        // not make the loader touch the whole array.
        const std::int64_t rowsRead = static_cast<std::int64_t>((got + stride - 1) / stride);
        // For example, height 1000 with 10 rows read gives min(500, 10) = 10 swaps: the read rows
        // move to 990 to 999 and rows 0 to 9 take zero rows; rounding up counts a partly read row.
        const std::int64_t swaps = std::min(height / 2, rowsRead);
        for (std::int64_t i = 0; i < swaps; ++i) {
            std::uint8_t* upper = pixelBytes + static_cast<std::size_t>(i) * stride;
            std::uint8_t* lower = pixelBytes + static_cast<std::size_t>(height - 1 - i) * stride;
            std::memcpy(swapRow.data(), upper, stride);
            std::memcpy(upper, lower, stride);
            std::memcpy(lower, swapRow.data(), stride);
        }
    }

    // The members are set only here, after every throw and the cancel return, so a failed or
    // stopped load never leaves a half-set bitmap.
    i_bitmapInfo = header;
    i_windowsBitmap = handle;
    i_pixelBytes = pixelBytes;
    i_created = true;
}

void bitmap::save(const std::string& p_bitmapFileName, FileType p_fileType)
{
    // A single save is a set of one file: commit moves the temporary over the target, and its
    // failure carries the errno the set recorded.
    replacing_files output;
    save(p_bitmapFileName, p_fileType, output);
    if (!output.commit()) {
        error failure(error::failed, "Failed to write to the file " + p_bitmapFileName + ".",
                      "bitmap::save\n\tFailed to write the output file.\n\tFilename: " + p_bitmapFileName +
                          "\n\tUnable to save this bitmap.\n");
        failure.i_systemError = output.failed_system_error();
        throw failure;
    }
}

void bitmap::save(const std::string& p_bitmapFileName, FileType p_fileType, replacing_files& p_together)
{
    const std::string location = "bitmap::save\n";
    const std::string nameLine = "\tFilename: " + p_bitmapFileName + "\n";
    const std::string consequence = "\tUnable to save this bitmap.\n";
    // Nothing is added to p_together until both checks pass.
    if (!i_created)
        throw error(error::failed, "Unable to save this bitmap because it is not created.",
                    location + "\tThis bitmap is not marked as created.\n" + consequence);
    // The type is checked before anything is opened, so an unknown type touches no file.
    // clang-format off
    if (p_fileType != bmp_file && p_fileType != pcx_file && p_fileType != png_file)
        throw error(error::failed, "Attempted to save as an unknown file type.\n",
                    location + "\tAttempted to save as an unknown file type.\n" + nameLine +
                        "\tFile type value: " + itos(static_cast<int>(p_fileType)) + "\n" + consequence);
    // clang-format on

    replacing_file& output = p_together.add(p_bitmapFileName);
    // The failed open reports the errno of this one file; the set's own error is read only after
    // commit.
    if (!output.open()) {
        error failure(error::failed, "Failed to write to the file " + p_bitmapFileName + ".",
                      location + "\tFailed to open the output file.\n" + nameLine + consequence);
        failure.i_systemError = output.system_error();
        throw failure;
    }

    // Only the PNG encoder returns a status; for BMP and PCX, success rests on output.finish(). An
    // oversized PCX throws from save_as_pcx and passes straight out.
    bool encoded = true;
    if (p_fileType == bmp_file)
        save_as_bitmap(output.stream());
    else if (p_fileType == pcx_file)
        save_as_pcx(output.stream());
    else
        encoded = save_as_png(output.stream());

    if (!encoded || !output.finish()) {
        error failure(error::failed, "Failed to write to the file " + p_bitmapFileName + ".",
                      location + "\tFailed to write the output file.\n" + nameLine + consequence);
        failure.i_systemError = output.system_error();
        throw failure;
    }
}

void bitmap::save_as_bitmap(std::ostream& p_bitmapFile)
{
    const int entries = palette_entries(bits_per_pixel());
    // Stride times height, the exact size of the pixel array held in memory and written below.
    const std::uint64_t arrayBytes = static_cast<std::uint64_t>(stride()) * height();

    BITMAPFILEHEADER fileHeader;
    fileHeader.bfType = 0x4D42;
    // The pixels start right after the file header, the 40-byte info header and the color table,
    // in the order they are written below.
    fileHeader.bfOffBits =
        static_cast<std::uint32_t>(BITMAPFILEHEADER_SIZE + BITMAPINFOHEADER_SIZE + sizeof(RGBQUAD) * entries);
    fileHeader.bfSize = static_cast<std::uint32_t>(fileHeader.bfOffBits + arrayBytes);
    std::uint8_t fileHeaderBytes[BITMAPFILEHEADER_SIZE];
    encode_file_header(fileHeader, fileHeaderBytes);
    p_bitmapFile.write(reinterpret_cast<const char*>(fileHeaderBytes), sizeof fileHeaderBytes);

    std::uint8_t infoHeaderBytes[BITMAPINFOHEADER_SIZE];
    // The held header always has biSize 40 and a positive height, matching the bottom-up rows
    // written in one block at the end.
    encode_info_header(*i_bitmapInfo, infoHeaderBytes);
    p_bitmapFile.write(reinterpret_cast<const char*>(infoHeaderBytes), sizeof infoHeaderBytes);
    if (entries > 0)
        p_bitmapFile.write(reinterpret_cast<const char*>(rgbquad_palette()),
                           static_cast<std::streamsize>(sizeof(RGBQUAD) * entries));
    p_bitmapFile.write(reinterpret_cast<const char*>(i_pixelBytes), static_cast<std::streamsize>(arrayBytes));
}

}  // namespace vendrix
