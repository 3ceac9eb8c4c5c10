#!/usr/bin/python3
"""Writes the hostile-input corpus: small files, each named after what it attacks.

tests/core/test_hostile.cpp loads every file and checks the documented error or the
documented zero-filled result; the fuzz replay tests run them through the fuzz targets too.
Run it again after editing; it rewrites every file it names and removes none.
"""
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
FILES = {}


def put(name, data):
    assert name not in FILES, name
    FILES[name] = bytes(data)


# ---- BMP -------------------------------------------------------------------------------

def bmp(width=2, height=2, bits=24, info_size=40, compression=0, clr_used=0, off_bits=None,
        palette=b"", pixels=b""):
    """A BMP file image; off_bits defaults to directly behind the header and palette."""
    off = 14 + max(info_size, 40) + len(palette) if off_bits is None else off_bits
    head = struct.pack("<2sIHHI", b"BM", 0, 0, 0, off & 0xFFFFFFFF)
    info = struct.pack("<IiiHHIIiiII", info_size & 0xFFFFFFFF, width, height, 1, bits & 0xFFFF,
                       compression & 0xFFFFFFFF, 0, 2835, 2835, clr_used, 0)
    return head + info + bytes(palette) + bytes(pixels)


def rgbquads(colors):
    return b"".join(bytes([b, g, r, 0]) for (r, g, b) in colors)


full24 = bmp(width=2, height=2, bits=24, pixels=bytes(range(1, 17)))
put("bmp_cut_after_14_bytes.bmp", full24[:14])
# 8-bit: the palette (1024 bytes) is cut after entry 1 and a half; entries from there read as zero.
put("bmp_cut_inside_palette.bmp",
    bmp(width=1, height=1, bits=8, off_bits=54 + 1024, palette=rgbquads([(10, 20, 30), (40, 50, 60)]) + b"\x70\x80"))
# 24-bit 4 x 2: the file ends 5 bytes into the bottom row (12-byte rows).
put("bmp_cut_mid_row.bmp", bmp(width=4, height=2, bits=24, pixels=bytes([1, 2, 3, 4, 5])))
# A header size that puts the palette at 14 + 0xFFFFFFFF: must not wrap round to offset 13.
put("bmp_info_size_ffffffff.bmp",
    bmp(width=1, height=1, bits=8, info_size=0xFFFFFFFF, off_bits=54 + 1024,
        palette=rgbquads([(200, 201, 202)] * 256), pixels=b"\x00\x00\x00\x00"))
put("bmp_info_size_39.bmp", bmp(info_size=39, pixels=bytes(16)))
put("bmp_height_0.bmp", bmp(height=0, pixels=bytes(16)))
# Top-down rows: the first stored row is the top one.
put("bmp_height_negative.bmp", bmp(width=1, height=-2, bits=24, pixels=bytes([1, 2, 3, 0, 4, 5, 6, 0])))
# Top-down, 4096 x 65536 at 8 bits (256 MiB of pixels), but the file holds 5 pixel bytes:
# only the rows read may be moved, not every row of the array (found by fuzzing: slow, huge RSS).
put("bmp_topdown_huge_height_short_file.bmp",
    bmp(width=4096, height=-65536, bits=8, palette=rgbquads([(9, 9, 9)] * 256), pixels=bytes([1, 2, 3, 4, 5])))
put("bmp_height_int_min.bmp", bmp(height=-2**31, pixels=bytes(16)))
# Stride and area overflow 32 bits.
put("bmp_width_7fffffff_32bit.bmp", bmp(width=0x7FFFFFFF, height=1, bits=32, pixels=bytes(16)))
put("bmp_65536x65536_24bit.bmp", bmp(width=65536, height=65536, bits=24, pixels=bytes(16)))
put("bmp_offbits_past_end.bmp", bmp(width=2, height=2, bits=24, off_bits=0xFFFFFF00, pixels=bytes(range(1, 17))))
# The pixels are read from offset 10, the bfOffBits field itself: blue 10, green 0, red 0.
put("bmp_offbits_inside_header.bmp", bmp(width=1, height=1, bits=24, off_bits=10, pixels=bytes(range(1, 5))))
for bits in (0, 2, 3, 64, 65535):
    put("bmp_bits_%d.bmp" % bits, bmp(bits=bits, pixels=bytes(16)))
# An RLE8 stream that would write far outside the image (delta jumps, runs of 255, no end marker).
put("bmp_rle8_hostile_stream.bmp",
    bmp(width=2, height=2, bits=8, compression=1, palette=rgbquads([(1, 1, 1)] * 256),
        pixels=bytes([0, 2, 255, 255, 255, 7, 255, 7, 0, 2, 255, 255, 0, 0] * 8)))
put("bmp_compression_ffffffff.bmp", bmp(compression=0xFFFFFFFF, pixels=bytes(16)))
# biClrUsed 2, but the pixels use index 255: all 256 entries are read, the missing ones as zero.
put("bmp_clrused_2_index_255.bmp",
    bmp(width=2, height=1, bits=8, clr_used=2, palette=rgbquads([(10, 20, 30), (40, 50, 60)]),
        pixels=bytes([255, 1, 0, 0])))


# ---- PCX -------------------------------------------------------------------------------

def pcx(width=4, height=2, bits_per_plane=8, planes=1, bytes_per_line=None, x_min=0, y_min=0,
        x_max=None, y_max=None, colormap=b"", data=b""):
    if bytes_per_line is None:
        bytes_per_line = (width * bits_per_plane + 7) // 8
        bytes_per_line += bytes_per_line % 2
    x_max = x_min + width - 1 if x_max is None else x_max
    y_max = y_min + height - 1 if y_max is None else y_max
    head = struct.pack("<BBBBHHHHHH", 10, 5, 1, bits_per_plane, x_min, y_min, x_max, y_max, 72, 72)
    head += bytes(colormap).ljust(48, b"\0")[:48] + bytes([0, planes]) + struct.pack("<HH", bytes_per_line, 1)
    return head.ljust(128, b"\0") + bytes(data)


def runs(value, count):
    out = bytearray()
    while count > 0:
        n = min(count, 63)
        out += bytes([0xC0 | n, value])
        count -= n
    return bytes(out)


put("pcx_header_only.pcx", pcx(width=4, height=2))
put("pcx_xmax_below_xmin.pcx", pcx(x_min=5, x_max=3, data=bytes(8)))
put("pcx_65536x65536_4planes.pcx", pcx(x_max=65535, y_max=65535, planes=4, bytes_per_line=65535, data=bytes(8)))
# bytes_per_line 1 is smaller than the width: the width is used, 1000 values per line.
put("pcx_bytes_per_line_1_width_1000.pcx", pcx(width=1000, height=1, bytes_per_line=1, data=runs(3, 1000)))
# bytes_per_line 65535 with width 1: 65534 bytes of every line are skipped.
put("pcx_bytes_per_line_65535_width_1.pcx",
    pcx(width=1, height=2, bytes_per_line=65535, data=b"\x07" + runs(0x55, 65534) + b"\x09" + runs(0x66, 65534)))
# Markers with count 0 are empty runs: the counter must not wrap to 255 or beyond.
put("pcx_run_count_0.pcx", pcx(width=4, height=1, data=b"\xc0\x99\x01\xc0\x98\x02\x03\xc0\x97\x04\xc0\x96"))
# A run of 63 that starts at the last pixel of the image: the rest of the run is dropped.
put("pcx_run_at_last_pixel.pcx", pcx(width=4, height=2, data=bytes([1, 2, 3, 4, 5, 6, 7, 0xFF, 9])))
for planes in (0, 2, 9, 255):
    for bits in (1, 4, 8):
        width = 2
        put("pcx_planes_%d_bits_%d.pcx" % (planes, bits),
            pcx(width=width, height=1, bits_per_plane=bits, planes=planes,
                data=bytes([0xC8, 0x5A])))
# 24 bits: the byte 769 before the end is 12, but no trailer is read at this depth.
data24 = bytes([12, 0, 1, 0, 2, 0]) + bytes(769 - 6)
put("pcx_24bit_byte769_from_end_is_12.pcx", pcx(width=1, height=1, planes=3, data=data24))
# 8 bits with a file shorter than 769 bytes: the palette is not set (zero).
put("pcx_8bit_shorter_than_769.pcx", pcx(width=2, height=1, data=bytes([0xC1, 12, 0xC1, 12])))


# ---- Palette files ---------------------------------------------------------------------

def jasc(lines, eol="\r\n"):
    return "".join(l + eol for l in lines).encode()


put("jasc_lf_only.pal", jasc(["JASC-PAL", "0100", "2", "1 2 3", "4 5 6"], eol="\n"))
put("jasc_count_300.pal", jasc(["JASC-PAL", "0100", "300", "1 2 3", "4 5 6"]))
put("jasc_count_minus5.pal", jasc(["JASC-PAL", "0100", "-5", "1 2 3"]))
put("jasc_count_20_digits.pal", jasc(["JASC-PAL", "0100", "99999999999999999999", "1 2 3"]))
put("jasc_components_beyond_int.pal",
    jasc(["JASC-PAL", "0100", "2", "99999999999 -99999999999 2147483648", "-2147483649 4294967296 7"]))
put("jasc_line_10000_chars.pal", jasc(["JASC-PAL", "0100", "3", "7 8 9" + " " * 9995, "4 5 6", "1 2 3"]))
# Count 16, but the file ends after the second entry and in the middle of its line.
put("jasc_ends_early.pal", jasc(["JASC-PAL", "0100", "16", "10 20 30"]) + b"40 50")


def riff(version=None, count=None, entries=b""):
    body = b""
    if version is not None:
        body += struct.pack("<H", version)
        if count is not None:
            body += struct.pack("<H", count) + bytes(entries)
    return b"RIFF" + struct.pack("<I", 4 + 8 + len(body)) + b"PAL data" + struct.pack("<I", len(body)) + body


put("riff_no_version.pal", riff())
put("riff_count_4096.pal", riff(0x300, 4096, bytes([9, 8, 7, 0]) * 300))
# Count 16, body cut two and a half entries in.
put("riff_truncated_body.pal", riff(0x300, 16, bytes([1, 2, 3, 0, 4, 5, 6, 0, 7, 8])))

put("size_0.bin", b"")
put("size_1_byte_10.bin", b"\x0a")
put("size_2_bm.bin", b"BM")
put("size_767.bin", bytes((i * 7 + 1) & 0xFF for i in range(767)))
put("size_768.act", bytes((i * 7 + 1) & 0xFF for i in range(768)))
put("size_769_byte_10.bin", b"\x0a" + bytes((i * 7 + 1) & 0xFF for i in range(768)))
put("size_772_act_with_count.bin", bytes((i * 7 + 1) & 0xFF for i in range(768)) + b"\x01\x00\xff\xff")
# Adobe tables whose first color passes an earlier test or looks like a PCX.
put("size_768_starts_bm.act", b"BM" + bytes(range(2, 256)) + bytes(range(256)) * 2)
put("size_768_starts_10.act", b"\x0a" + bytes(range(1, 256)) + bytes(range(256)) * 2)


# ---- PNG -------------------------------------------------------------------------------

def chunk(kind, data, crc_delta=0):
    body = kind + bytes(data)
    return struct.pack(">I", len(data)) + body + struct.pack(">I", (zlib.crc32(body) + crc_delta) & 0xFFFFFFFF)


def ihdr(width, height, depth, color_type, interlace=0):
    return struct.pack(">IIBBBBB", width & 0xFFFFFFFF, height & 0xFFFFFFFF, depth, color_type, 0, 0, interlace)


PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png(header, rows=b"", before=(), idat=None, end=True):
    """A PNG file image: IHDR, the chunks in before, IDAT (rows compressed unless idat is given), IEND."""
    data = zlib.compress(rows) if idat is None else idat
    out = PNG_SIGNATURE + chunk(b"IHDR", header) + b"".join(before) + chunk(b"IDAT", data)
    return out + (chunk(b"IEND", b"") if end else b"")


gray_2x2 = png(ihdr(2, 2, 8, 0), b"\x00\x01\x02\x00\x03\x04")
put("png_signature_only.png", PNG_SIGNATURE)
put("png_signature_byte_7_wrong.png", gray_2x2[:7] + b"\x00" + gray_2x2[8:])
# The header's CRC is off by one.
put("png_ihdr_crc_wrong.png", PNG_SIGNATURE + chunk(b"IHDR", ihdr(2, 2, 8, 0), 1) + gray_2x2[33:])
put("png_width_0.png", png(ihdr(0, 2, 8, 0), b"\x00"))
put("png_height_80000000.png", png(ihdr(1, 0x80000000, 8, 0), b"\x00\x00"))
# 2^31 - 1 wide at 64 bits per pixel: the row size overflows 32 bits; refused before any allocation.
put("png_width_7fffffff_rgba16.png", png(ihdr(0x7FFFFFFF, 1, 16, 6), b"\x00" * 9))
# One bit per pixel keeps the array small (512 MiB) but the pixel count is 2^32.
put("png_65536x65536_gray1.png", png(ihdr(65536, 65536, 1, 0), b"\x00" * 9))
put("png_bit_depth_3.png", png(ihdr(2, 2, 3, 0), b"\x00\x00\x00\x00"))
put("png_color_type_7.png", png(ihdr(2, 2, 8, 7), b"\x00\x00\x00\x00"))
put("png_palette_missing.png", png(ihdr(2, 2, 8, 3), b"\x00\x01\x02\x00\x03\x04"))
put("png_plte_300_entries.png", png(ihdr(1, 1, 8, 3), b"\x00\x00", before=[chunk(b"PLTE", bytes(900))]))
put("png_filter_type_9.png", png(ihdr(2, 2, 8, 0), b"\x09\x01\x02\x00\x03\x04"))
put("png_zlib_garbage.png", png(ihdr(2, 2, 8, 0), idat=b"\x78\x9c" + bytes(range(200, 240))))
put("png_idat_cut.png", gray_2x2[:50])
# A chunk that claims 2^31 - 1 bytes in a short file.
put("png_chunk_length_7fffffff.png",
    PNG_SIGNATURE + chunk(b"IHDR", ihdr(2, 2, 8, 0)) + struct.pack(">I", 0x7FFFFFFF) + b"tEXtabc")
# A 16384 x 16384 interlaced image (256 MiB of pixels) with a few bytes of data: must fail fast,
# without touching the whole array.
put("png_16384x16384_interlaced_short.png", png(ihdr(16384, 16384, 8, 0, 1), b"\x00\x05\x06\x07", end=False))
# A 64 MiB run of zeros in a 64 KiB iCCP profile: more than the reader keeps for metadata.
put("png_iccp_64mib_zeros.png",
    png(ihdr(1, 1, 8, 0), b"\x00\x2a", before=[chunk(b"iCCP", b"bomb\x00\x00" + zlib.compress(bytes(1 << 26), 9))]))
# Every IDAT byte in a chunk of its own; interlaced 3 x 3 at 2 bits, whose passes 2 and 3 are empty.
rows = zlib.compress(b"\x00\x40" + b"\x00\x80" + b"\x00\xc0" + b"\x00\x40" + b"\x00\x50" + b"\x00\xc0")
put("png_interlaced_3x3_gray2_one_byte_idats.png",
    PNG_SIGNATURE + chunk(b"IHDR", ihdr(3, 3, 2, 0, 1)) + b"".join(chunk(b"IDAT", bytes([b])) for b in rows)
    + chunk(b"IEND", b""))
put("png_trns_longer_than_palette.png",
    png(ihdr(1, 1, 8, 3), b"\x00\x00", before=[chunk(b"PLTE", b"\x01\x02\x03"), chunk(b"tRNS", b"\x00\x00")]))
# Index 7 with two palette entries: the bitmap's 256 entries cover it (black).
put("png_index_beyond_palette.png",
    png(ihdr(2, 1, 8, 3), b"\x00\x07\x01", before=[chunk(b"PLTE", b"\x01\x02\x03\x04\x05\x06")]))

# Text palettes.
put("gpl_line_5000_chars.gpl", b"GIMP Palette\n1 2 3 " + b"n" * 5000 + b"\n")
put("gpl_component_256.gpl", b"GIMP Palette\n256 0 0\n")
put("hex_300_lines.hex", b"".join(b"%06x\n" % (i * 0x010203 & 0xFFFFFF) for i in range(300)))
# A first line feed (byte 10) makes any file a PCX for the palette reader, whose later tests
# never run: the header map is read from bytes 16 to 63.
put("hex_starts_with_lf.hex", b"\n" + b"ff0000\n" * 12)
put("paintnet_nul_bytes.txt", b"; c\n" + bytes(20))


def main():
    for name, data in sorted(FILES.items()):
        with open(os.path.join(HERE, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
