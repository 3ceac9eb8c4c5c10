"""BMP and PCX interop with real peers.

Files written by ImageMagick and Pillow must load in Vendrix with exactly the pixels those tools
decode, and files written by Vendrix at every depth must decode in the peers to Vendrix's pixels.
Usage: check_images.py IMAGE_TOOL
"""
import os
import struct
import subprocess
import sys
import tempfile

from PIL import Image

CONVERT = "/usr/bin/convert"
TOOL = sys.argv[1]
failures = []


def vendrix_dump(path):
    out = subprocess.run([TOOL, "dump", path], check=True, capture_output=True, text=True).stdout.split("\n")
    width, height, bits = map(int, out[0].split())
    pixels = [tuple(map(int, line.split())) for line in out[1:] if line]
    return width, height, bits, pixels


def magick_rgb(path):
    """Colors as ImageMagick decodes them, top row first."""
    raw = subprocess.run([CONVERT, path, "-depth", "8", "rgb:-"], check=True, capture_output=True).stdout
    return [tuple(raw[i:i + 3]) for i in range(0, len(raw), 3)]


def pillow_rgb(path):
    with Image.open(path) as im:
        return [tuple(p) for p in im.convert("RGB").getdata()]


def check(name, expected, path, bits=None):
    width, height, got_bits, pixels = vendrix_dump(path)
    if bits is not None and got_bits != bits:
        failures.append(f"{name}: Vendrix read {got_bits} bits, expected {bits}")
        return
    got = [p[:3] for p in pixels]
    if got != expected:
        bad = next(i for i, (a, b) in enumerate(zip(got, expected)) if a != b) if len(got) == len(expected) else -1
        failures.append(f"{name}: pixels differ (first at {bad}; {len(got)} vs {len(expected)} pixels)")
    else:
        print(f"ok   {name}: {width}x{height} at {got_bits} bits")


def bmp_bits(path):
    with open(path, "rb") as f:
        head = f.read(30)
    return struct.unpack_from("<H", head, 28)[0]


def flip_to_top_down(src, dst):
    """Rewrites a bottom-up BMP with a negative height and its rows in top-down order."""
    data = bytearray(open(src, "rb").read())
    off = struct.unpack_from("<I", data, 10)[0]
    width, height = struct.unpack_from("<ii", data, 18)
    bits = struct.unpack_from("<H", data, 28)[0]
    stride = ((width * bits + 31) // 32) * 4
    rows = [data[off + r * stride: off + (r + 1) * stride] for r in range(height)]
    data[off:off + stride * height] = b"".join(reversed(rows))
    struct.pack_into("<i", data, 22, -height)
    open(dst, "wb").write(bytes(data))


def main():
    with tempfile.TemporaryDirectory() as tmp:
        def p(name):
            return os.path.join(tmp, name)

        src = Image.new("RGB", (37, 23))
        src.putdata([((x * 7) % 256, (y * 11) % 256, (x * y * 5) % 256) for y in range(23) for x in range(37)])
        src.save(p("src.png"))

        # ImageMagick BMPs at 1, 4, 8, 24 and 32 bits, bottom-up and top-down.
        magick_bmps = [
            ("im1.bmp", ["-monochrome"], 1),
            ("im4.bmp", ["-colors", "12"], 4),
            ("im8.bmp", ["-colors", "200"], 8),
            ("im24.bmp", ["-type", "TrueColor"], 24),
            ("im32.bmp", ["-alpha", "set", "-define", "bmp3:alpha=true"], 32),
        ]
        for name, options, bits in magick_bmps:
            subprocess.run([CONVERT, p("src.png"), *options, "-compress", "none", "BMP3:" + p(name)], check=True)
            if bmp_bits(p(name)) != bits:
                failures.append(f"{name}: ImageMagick wrote {bmp_bits(p(name))} bits instead of {bits}")
                continue
            check(f"ImageMagick {name}", magick_rgb(p(name)), p(name), bits)
            flip_to_top_down(p(name), p("td-" + name))
            check(f"ImageMagick {name} top-down", magick_rgb(p("td-" + name)), p("td-" + name), bits)

        # PCX written by Pillow (8-bit with palette, 24-bit) and by ImageMagick. (Pillow writes
        # one-bit PCX as version 2, which Vendrix does not read.)
        src.quantize(200).save(p("pil8.pcx"))
        src.save(p("pil24.pcx"))
        for name, bits in [("pil8.pcx", 8), ("pil24.pcx", 24)]:
            check(f"Pillow {name}", pillow_rgb(p(name)), p(name), bits)
        subprocess.run([CONVERT, p("src.png"), "-colors", "200", "PCX:" + p("im8.pcx")], check=True)
        subprocess.run([CONVERT, p("src.png"), "-type", "TrueColor", "PCX:" + p("im24.pcx")], check=True)
        for name in ["im8.pcx", "im24.pcx"]:
            check(f"ImageMagick {name}", magick_rgb(p(name)), p(name))

        # Vendrix files at every depth, decoded by the peers.
        for bits in [1, 4, 8, 16, 24, 32]:
            out = p(f"v{bits}.bmp")
            subprocess.run([TOOL, "pattern", str(bits), "13", "7", out, "bmp"], check=True)
            ours = [px[:3] for px in vendrix_dump(out)[3]]
            theirs = pillow_rgb(out)
            if bits == 16:
                # Pillow widens 5-bit channels to 0..255; Vendrix shifts them left by 3.
                theirs = [tuple((round(c * 31 / 255)) << 3 for c in px) for px in theirs]
            if ours == theirs:
                print(f"ok   Pillow reads Vendrix BMP at {bits} bits")
            else:
                failures.append(f"Pillow decodes Vendrix BMP at {bits} bits differently")

        # Pillow reads PCX at 1, 8 and 24 bits; ImageMagick also reads the one-plane 4-bit layout.
        # (ImageMagick 6 shows one-bit PCX with black and white swapped, whatever the color map.)
        for bits, reader in [(1, pillow_rgb), (8, pillow_rgb), (24, pillow_rgb),
                             (4, magick_rgb), (8, magick_rgb), (24, magick_rgb)]:
            out = p(f"v{bits}.pcx")
            subprocess.run([TOOL, "pattern", str(bits), "13", "7", out, "pcx"], check=True)
            ours = [px[:3] for px in vendrix_dump(out)[3]]
            who = "Pillow" if reader is pillow_rgb else "ImageMagick"
            if ours == reader(out):
                print(f"ok   {who} reads Vendrix PCX at {bits} bits")
            else:
                failures.append(f"{who} decodes Vendrix PCX at {bits} bits differently")

    if failures:
        print("\n".join("FAIL " + f for f in failures))
        sys.exit(1)


main()
