#!/usr/bin/python3
"""Writes the palette-file fixtures in this folder. Run from anywhere: ./make_fixtures.py"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def write(name, data):
    with open(os.path.join(HERE, name), "wb") as f:
        f.write(data)


# 4-bit BMP, 2 x 1 pixels, whose colors-used field says 4 although the color table holds 16
# entries: entry i is (red 16*i, green 255-i, blue i).
table = b"".join(struct.pack("<BBBB", i, 255 - i, 16 * i, 0) for i in range(16))
pixels = bytes([0x01, 0, 0, 0])
info = struct.pack("<IiiHHIIiiII", 40, 2, 1, 1, 4, 0, len(pixels), 2835, 2835, 4, 0)
offset = 14 + len(info) + len(table)
header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
write("four_bit_uses_four.bmp", header + info + table + pixels)

# PCX version 5, 4 bits in one plane, 2 x 1 pixels, with no 256-color trailer: only the
# 16-color map of the header (entry i is (i, 2*i, 255-i)) describes its palette.
colormap = b"".join(bytes([i, 2 * i, 255 - i]) for i in range(16))
pcx = struct.pack("<BBBBHHHHHH", 10, 5, 1, 4, 0, 0, 1, 0, 72, 72) + colormap
pcx += struct.pack("<BBHH", 0, 1, 2, 1) + bytes(58)
assert len(pcx) == 128
write("header_map_only.pcx", pcx + bytes([0x01, 0x00]))

# JASC-PAL with CR LF line ends and 16 entries, including out-of-range components (clamped)
# and a line with only two numbers (blue repeats the previous entry's).
lines = ["JASC-PAL", "0100", "16", "1 2 3", "300 -5 7", "10 20"]
lines += ["%d %d %d" % (i, i * 2, i * 3) for i in range(3, 16)]
write("sixteen_crlf.pal", "".join(l + "\r\n" for l in lines).encode("ascii"))

# The same palette with LF line ends only: not recognised as JASC-PAL.
write("lf_only.pal", "".join(l + "\n" for l in lines).encode("ascii"))
