#!/usr/bin/python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

Every seed is a small, valid file of one kind the target reads, so the fuzzer starts from
each format and depth rather than having to discover them. Run it again after editing; it
replaces the folders' contents.
"""
import os
import shutil
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))


def stride(width, bits):
    return ((width * bits + 31) // 32) * 4


def bmp(width, height, bits, rows, palette=None, info_size=40, clr_used=None, top_down=False):
    """A BMP file; rows are the memory rows (bottom row first unless top_down), unpadded."""
    entries = 1 << bits if bits <= 8 else 0
    pal = bytes(palette or b"")
    pal = pal.ljust(4 * entries, b"\0")[: 4 * entries]
    pixels = b"".join(r.ljust(stride(width, bits), b"\0") for r in rows)
    off = 14 + info_size + len(pal)
    info = struct.pack("<IiiHHIIiiII", info_size, width, -height if top_down else height, 1, bits, 0,
                       len(pixels), 2835, 2835, entries if clr_used is None else clr_used, 0)
    info = info.ljust(info_size, b"\0")
    header = struct.pack("<2sIHHI", b"BM", off + len(pixels), 0, 0, off)
    return header + info + pal + pixels


def pcx_encode(line):
    out = bytearray()
    x = 0
    while x < len(line):
        run = 1
        while x + run < len(line) and line[x + run] == line[x] and run < 63:
            run += 1
        if run > 1 or line[x] & 0xC0 == 0xC0:
            out += bytes([0xC0 | run, line[x]])
        else:
            out.append(line[x])
        x += run
    return bytes(out)


def pcx(width, height, bits_per_plane, planes, plane_lines, colormap=b"", trailer=None):
    """A PCX file; plane_lines[y][p] is the unencoded plane p of scan line y (top first)."""
    bytes_per_line = len(plane_lines[0][0])
    header = struct.pack("<BBBBHHHHHH", 10, 5, 1, bits_per_plane, 0, 0, width - 1, height - 1, 72, 72)
    header += bytes(colormap).ljust(48, b"\0")[:48]
    header += bytes([0, planes]) + struct.pack("<HH", bytes_per_line, 1)
    header = header.ljust(128, b"\0")
    data = b"".join(pcx_encode(p) for line in plane_lines for p in line)
    out = header + data
    if trailer is not None:
        out += b"\x0c" + bytes(trailer).ljust(768, b"\0")[:768]
    return out


def gray_palette(entries):
    return b"".join(bytes([i * 255 // max(entries - 1, 1)] * 3 + [0]) for i in range(entries))


def image_seeds():
    s = {}
    s["bmp_1bit_10x3.bmp"] = bmp(10, 3, 1, [b"\xa5\x40", b"\x0f\xc0", b"\xff\x80"], b"\x10\x20\x30\0\xf0\xe0\xd0\0")
    s["bmp_4bit_3x2.bmp"] = bmp(3, 2, 4, [b"\x12\x30", b"\xfe\xd0"], gray_palette(16))
    s["bmp_8bit_5x3_clrused16.bmp"] = bmp(5, 3, 8, [b"\x00\x01\x02\x03\x04", b"\x0f\x0f\x0f\x0f\x0f", b"\x05\x06\x07\x08\x09"],
                                          gray_palette(16), clr_used=16)
    s["bmp_16bit_3x2.bmp"] = bmp(3, 2, 16, [b"\xff\x7f\x1f\x00\x00\x7c", b"\xe0\x03\x00\x80\x55\x55"])
    s["bmp_24bit_2x2.bmp"] = bmp(2, 2, 24, [b"\x01\x02\x03\x04\x05\x06", b"\xff\x00\x00\x00\xff\x00"])
    s["bmp_24bit_topdown_2x3.bmp"] = bmp(2, 3, 24, [b"\x10" * 6, b"\x20" * 6, b"\x30" * 6], top_down=True)
    s["bmp_32bit_2x2.bmp"] = bmp(2, 2, 32, [b"\x0a\x14\x1e\x28\x01\x02\x03\x04", b"\xff" * 8])
    s["bmp_8bit_v5header_4x2.bmp"] = bmp(4, 2, 8, [b"\x01\x02\x03\x04", b"\x04\x03\x02\x01"], gray_palette(256),
                                         info_size=124)
    pal256 = bytes(range(256)) * 3
    s["pcx_8bit_5x2_trailer.pcx"] = pcx(5, 2, 8, 1, [[b"\x41\x41\x41\x41\x41\x00"], [b"\x01\xc0\x02\x02\xff\x00"]],
                                        trailer=pal256)
    s["pcx_8bit_3x1_notrailer.pcx"] = pcx(3, 1, 8, 1, [[b"\x07\x08\x09\x00"]])
    s["pcx_16bit_2planes_3x2.pcx"] = pcx(3, 2, 8, 2, [[b"\x7f\x00\x7c\x00", b"\xff\x1f\x00\x00"],
                                                       [b"\x03\x03\x03\x00", b"\xe0\xe0\xe0\x00"]])
    s["pcx_24bit_3planes_3x2.pcx"] = pcx(3, 2, 8, 3, [[b"\xff\x00\x00\x00", b"\x00\xff\x00\x00", b"\x00\x00\xff\x00"],
                                                       [b"\x10\x10\x10\x00", b"\x20\x20\x20\x00", b"\x30\x30\x30\x00"]])
    s["pcx_32bit_4planes_2x1.pcx"] = pcx(2, 1, 8, 4, [[b"\x1e\x01", b"\x14\x02", b"\x0a\x03", b"\x28\x04"]])
    s["pcx_1bit_mono_8x2.pcx"] = pcx(8, 2, 1, 1, [[b"\x80\x00"], [b"\x55\x00"]])
    s["pcx_1bit_map_9x1.pcx"] = pcx(9, 1, 1, 1, [[b"\xa5\x80"]], colormap=b"\x10\x20\x30\xf0\xe0\xd0")
    s["pcx_4bit_1plane_5x2.pcx"] = pcx(5, 2, 4, 1, [[b"\x01\x23\x40\x00"], [b"\xfe\xdc\xb0\x00"]],
                                       colormap=bytes(range(0, 240, 5)))
    s["pcx_4bit_4planes_ega_8x1.pcx"] = pcx(8, 1, 1, 4, [[b"\x80\x00", b"\x01\x00", b"\x00\x00", b"\x80\x00"]],
                                            colormap=bytes(range(48)))
    s["pcx_4bit_2x2bitplanes_4x1.pcx"] = pcx(4, 1, 2, 2, [[b"\x1b\x00", b"\xe4\x00"]], colormap=bytes(range(48)))
    return s


def jasc(lines):
    return "".join(l + "\r\n" for l in lines).encode()


def riff(entries, count=None):
    body = struct.pack("<HH", 0x300, len(entries) if count is None else count) + b"".join(
        bytes(e) + b"\0" for e in entries)
    return b"RIFF" + struct.pack("<I", 12 + len(body)) + b"PAL data" + struct.pack("<I", len(body)) + body


def palette_seeds():
    s = {}
    s["jasc_16.pal"] = jasc(["JASC-PAL", "0100", "16"] + ["%d %d %d" % (i * 16, 255 - i, i) for i in range(16)])
    s["jasc_short.pal"] = jasc(["JASC-PAL", "0100", "4", "1 2 3", "300 -5"])
    s["riff_16.pal"] = riff([(i, i * 2, i * 3) for i in range(16)])
    s["act_768.act"] = bytes((i * 7) & 255 for i in range(768))
    s["bmp_4bit.bmp"] = bmp(2, 1, 4, [b"\x01"], gray_palette(16))
    s["bmp_8bit.bmp"] = bmp(1, 1, 8, [b"\x05"], gray_palette(256))
    s["pcx_trailer.pcx"] = pcx(1, 1, 8, 1, [[b"\x05\x00"]], trailer=bytes(range(256)) * 3)
    s["pcx_headermap.pcx"] = pcx(1, 1, 4, 1, [[b"\x50\x00"]], colormap=bytes(range(48)))
    return s


def png_chunk(kind, data):
    body = kind + bytes(data)
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def png(width, height, depth, color_type, rows, before=(), interlace=0):
    """A PNG file; rows are the raw scanlines, each with its filter byte."""
    header = struct.pack(">IIBBBBB", width, height, depth, color_type, 0, 0, interlace)
    return (b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", header) + b"".join(before) +
            png_chunk(b"IDAT", zlib.compress(b"".join(rows))) + png_chunk(b"IEND", b""))


def png_seeds():
    """One small PNG of every color type and depth, with filters, tRNS, text and interlacing."""
    plte = png_chunk(b"PLTE", bytes(range(48)))
    s = {}
    for depth in (1, 2, 4, 8):
        entries = png_chunk(b"PLTE", bytes(range(3 * min(16, 1 << depth))))
        size = (3 * depth + 7) // 8
        rows = [b"\x00" + bytes([0x9c, 0x21, 0x07][:size]), b"\x01" + bytes([0x41, 0x02, 0x03][:size])]
        s["png_palette_%d.png" % depth] = png(3, 2, depth, 3, rows, [entries])
        s["png_gray_%d.png" % depth] = png(3, 2, depth, 0, rows)
    s["png_gray_16.png"] = png(2, 1, 16, 0, [b"\x00\x12\x34\xff\xfe"])
    s["png_rgb_8.png"] = png(2, 2, 8, 2, [b"\x03" + bytes(range(6)), b"\x04" + bytes(range(6, 12))])
    s["png_rgb_16.png"] = png(1, 1, 16, 2, [b"\x00" + bytes(range(6))])
    s["png_gray_alpha_8.png"] = png(2, 1, 8, 4, [b"\x00\x10\x00\x20\xff"])
    s["png_gray_alpha_16.png"] = png(1, 1, 16, 4, [b"\x00\x10\x00\x20\xff"])
    s["png_rgba_8.png"] = png(1, 2, 8, 6, [b"\x00\x01\x02\x03\x04", b"\x02\x01\x02\x03\x04"])
    s["png_rgba_16.png"] = png(1, 1, 16, 6, [b"\x00" + bytes(range(8))])
    s["png_palette_trns.png"] = png(2, 1, 8, 3, [b"\x00\x00\x01"], [plte, png_chunk(b"tRNS", b"\xff\x00")])
    s["png_rgb_trns_text_gamma.png"] = png(
        1, 1, 8, 2, [b"\x00\x01\x02\x03"],
        [png_chunk(b"gAMA", struct.pack(">I", 45455)), png_chunk(b"tEXt", b"Comment\x00hi"),
         png_chunk(b"tRNS", b"\x00\x01\x00\x02\x00\x03")])
    s["png_interlaced_gray_2.png"] = png(3, 3, 2, 0, [b"\x00\x40"] * 6, interlace=1)
    # Over 1 MiB of image data in a few kilobytes, every filter and runs of Paeth rows: the fast
    # reader undoes such images on two threads. Only the first row holds samples; the filters
    # carry them down.
    for name, channels, color_type in (("rgb", 3, 2), ("rgba", 4, 6)):
        width = 1024
        height = (1 << 20) // (1 + width * channels) + 1
        first = b"\x00" + bytes(range(0, 256, 4)) + bytes(width * channels - 64)
        rows = [first] + [bytes([(1, 2, 3, 4, 4, 4, 4)[y % 7]]) + bytes(width * channels) for y in range(1, height)]
        s["png_%s_8_two_threads.png" % name] = png(width, height, 8, color_type, rows)
    return s


def write(target, seeds):
    folder = os.path.join(HERE, "corpus", target)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    for name, data in sorted(seeds.items()):
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)


def main():
    images = image_seeds()
    write("roundtrip", images)
    pngs = png_seeds()
    write("bitmap_load", dict(images, **pngs))
    write("png_load", pngs)
    palettes = palette_seeds()
    palettes["png_palette_8.png"] = pngs["png_palette_8.png"]
    palettes["gimp.gpl"] = b"GIMP Palette\nName: seed\nColumns: 4\n#\n255 0 0\tRed\n  0 128 255 Blue\n"
    palettes["lospec.hex"] = b"ff0000\n00FF80\n#0a0b0c\n"
    palettes["paintnet.txt"] = b"; paint.net Palette File\r\nFFFF0000\r\n8000ff80\r\n"
    write("palette_load", palettes)


if __name__ == "__main__":
    main()
