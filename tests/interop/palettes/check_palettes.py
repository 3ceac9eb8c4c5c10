#!/usr/bin/python3
"""Palette files against real peers.

usage: check_palettes.py PALETTE_TOOL pictures|foreign

pictures: the BMP, PCX and PNG pictures written by our palette saver are read by Pillow, which
          must see a 16 x 16 indexed image with our 256 colors and entry 16*r + c at column c, row r;
          every format we write loads back to the same colors.
foreign:  palette files we did not write load with the right colors: a JASC-PAL, a RIFF PAL, a
          GIMP palette, a hex list and a Paint.NET palette written here from the published
          layouts, an ACT of an ImageMagick gradient, and BMP, PCX and PNG images written by Pillow.
"""
import os
import struct
import subprocess
import sys
import tempfile

CONVERT = "/usr/bin/convert"

try:
    from PIL import Image
except ImportError:
    sys.exit("Pillow is missing: install python3-pil (scripts/install-deps)")

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def sample_colors():
    """256 distinct colors using every component value; the first is not "BM" (66, 77)."""
    return [(i, (i * 53 + 7) & 255, 255 - i) for i in range(256)]


def tool_load(tool, path):
    run = subprocess.run([tool, "load", path], capture_output=True, text=True)
    if not check(run.returncode == 0, "%s did not load: %s" % (os.path.basename(path), run.stderr)):
        return None
    return [tuple(int(v) for v in line.split()) for line in run.stdout.splitlines()]


def tool_save(tool, path, kind, colors):
    text = "".join("%d %d %d\n" % c for c in colors)
    run = subprocess.run([tool, "save", path, kind], input=text, capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit("palette_tool could not save %s: %s" % (path, run.stderr))


def compare(name, got, expected):
    if got is None:
        return
    if not check(len(got) == 256, "%s: %d colors loaded, expected 256" % (name, len(got))):
        return
    wrong = [i for i in range(256) if got[i] != expected[i]]
    check(not wrong, "%s: %d entries differ, first %s: got %s, expected %s"
          % (name, len(wrong), wrong[:1], got[wrong[0]] if wrong else None,
             expected[wrong[0]] if wrong else None))


def pictures(tool, folder):
    colors = sample_colors()
    for kind, fmt in (("bmp", "BMP"), ("pcx", "PCX"), ("png", "PNG")):
        path = os.path.join(folder, "palette." + kind)
        tool_save(tool, path, kind, colors)
        with Image.open(path) as im:
            check(im.format == fmt, "%s: Pillow sees format %s" % (kind, im.format))
            check(im.mode == "P", "%s: Pillow sees mode %s, expected P" % (kind, im.mode))
            check(im.size == (16, 16), "%s: Pillow sees size %s" % (kind, im.size))
            flat = im.getpalette()
            seen = [tuple(flat[3 * i:3 * i + 3]) for i in range(len(flat) // 3)]
            compare("%s palette as read by Pillow" % kind, seen[:256] if len(seen) >= 256 else seen, colors)
            bad = [(c, r) for r in range(16) for c in range(16) if im.getpixel((c, r)) != 16 * r + c]
            check(not bad, "%s: %d pixels with the wrong index, first at %s" % (kind, len(bad), bad[:1]))

    # Every format we write loads back to the same colors.
    for kind in ("jasc", "riff", "act", "bmp", "pcx", "png", "gpl", "hex", "txt"):
        path = os.path.join(folder, "back." + kind)
        tool_save(tool, path, kind, colors)
        compare("%s written and loaded back" % kind, tool_load(tool, path), colors)


def foreign(tool, folder):
    colors = sample_colors()

    # JASC-PAL as Paint Shop Pro writes it: three header lines, then "r g b" per entry, CR LF.
    path = os.path.join(folder, "script.pal")
    with open(path, "wb") as f:
        f.write(b"JASC-PAL\r\n0100\r\n256\r\n")
        f.write(b"".join(b"%d %d %d\r\n" % c for c in colors))
    compare("JASC-PAL from the script", tool_load(tool, path), colors)

    # A 16-color JASC-PAL: the other 240 entries are black.
    path = os.path.join(folder, "script16.pal")
    with open(path, "wb") as f:
        f.write(b"JASC-PAL\r\n0100\r\n16\r\n")
        f.write(b"".join(b"%d %d %d\r\n" % c for c in colors[:16]))
    compare("16-color JASC-PAL from the script", tool_load(tool, path), colors[:16] + [(0, 0, 0)] * 240)

    # RIFF palette: "RIFF" size "PAL " then a "data" chunk holding a LOGPALETTE (version 0x300,
    # entry count, PALETTEENTRY red, green, blue, flags). Flags are set to show they are ignored.
    path = os.path.join(folder, "script_riff.pal")
    entries = b"".join(struct.pack("<BBBB", r, g, b, 1 if i % 2 else 0) for i, (r, g, b) in enumerate(colors))
    data = struct.pack("<HH", 0x300, 256) + entries
    chunk = b"data" + struct.pack("<I", len(data)) + data
    with open(path, "wb") as f:
        f.write(b"RIFF" + struct.pack("<I", 4 + len(chunk)) + b"PAL " + chunk)
    compare("RIFF PAL from the script", tool_load(tool, path), colors)

    # ACT from ImageMagick: a 256-color gradient written as raw 8-bit RGB, which is the ACT layout.
    if not os.path.exists(CONVERT):
        check(False, "%s is missing: install imagemagick (scripts/install-deps)" % CONVERT)
    else:
        gradient = ["-size", "1x256", "gradient:#102030-#f0e0d0", "-depth", "8"]
        act = os.path.join(folder, "gradient.act")
        ppm = os.path.join(folder, "gradient.ppm")
        subprocess.run([CONVERT] + gradient + ["rgb:" + act], check=True)
        subprocess.run([CONVERT] + gradient + [ppm], check=True)
        check(os.path.getsize(act) == 768, "ImageMagick ACT is %d bytes" % os.path.getsize(act))
        with Image.open(ppm) as im:
            expected = [im.convert("RGB").getpixel((0, y)) for y in range(256)]
        check(len(set(expected)) > 200, "the gradient has too few distinct colors to tell entries apart")
        compare("ACT from ImageMagick", tool_load(tool, act), expected)

    # GIMP palette: "GIMP Palette", optional "Name:" and "Columns:" lines, "#" comments, then
    # "R G B<tab>name" with each component right-aligned in three columns.
    path = os.path.join(folder, "script.gpl")
    with open(path, "w", newline="\n") as f:
        f.write("GIMP Palette\nName: Script colors\nColumns: 16\n#\n# written by a script\n")
        f.write("".join("%3d %3d %3d\tColor %d\n" % (c + (i,)) for i, c in enumerate(colors)))
    compare("GIMP palette from the script", tool_load(tool, path), colors)

    # Hex list (as lospec offers them): one "rrggbb" per line; here uppercase with CR LF, 16 colors.
    path = os.path.join(folder, "script.hex")
    with open(path, "wb") as f:
        f.write(b"".join(b"%02X%02X%02X\r\n" % c for c in colors[:16]))
    compare("16-color hex list from the script", tool_load(tool, path), colors[:16] + [(0, 0, 0)] * 240)

    # Paint.NET palette: ";" comment lines, then one "AARRGGBB" per line.
    path = os.path.join(folder, "script.txt")
    with open(path, "wb") as f:
        f.write(b"; paint.net Palette File\r\n; Lines that start with a semicolon are comments\r\n")
        f.write(b"".join(b"FF%02X%02X%02X\r\n" % c for c in colors))
    compare("Paint.NET palette from the script", tool_load(tool, path), colors)

    # BMP and PCX images written by Pillow with our colors as their palette.
    im = Image.new("P", (20, 10))
    im.putpalette([v for c in colors for v in c])
    im.putdata([(x * 13) & 255 for x in range(200)])
    for kind in ("bmp", "pcx", "png"):
        path = os.path.join(folder, "pillow." + kind)
        im.save(path)
        compare("%s written by Pillow" % kind.upper(), tool_load(tool, path), colors)
    # A 4-bit palette PNG from Pillow: its 16 entries, then black.
    small = Image.new("P", (4, 4))
    small.putpalette([v for c in colors[:16] for v in c])
    small.putdata(list(range(16)))
    path = os.path.join(folder, "pillow16.png")
    small.save(path, bits=4)
    compare("16-color PNG written by Pillow", tool_load(tool, path), colors[:16] + [(0, 0, 0)] * 240)


def main():
    if len(sys.argv) != 3 or sys.argv[2] not in ("pictures", "foreign"):
        sys.exit(__doc__)
    tool = os.path.abspath(sys.argv[1])
    with tempfile.TemporaryDirectory(prefix="vendrix-palettes-") as folder:
        (pictures if sys.argv[2] == "pictures" else foreign)(tool, folder)
    for message in failures:
        print("FAIL:", message)
    if failures:
        sys.exit(1)
    print("%s: all checks passed" % sys.argv[2])


if __name__ == "__main__":
    main()
