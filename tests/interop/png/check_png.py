"""PNG interop with real peers.

PNG files that Pillow, ImageMagick and pngquant write, of every color type and bit depth, plain
and interlaced, with and without tRNS, must load in Vendrix with exactly the pixels (and alpha)
those tools decode (16-bit samples within 1, since tools round differently when they drop to 8
bits); palette PNGs must keep their indices and palette. PNG files that Vendrix writes must
decode in Pillow and ImageMagick to Vendrix's pixels, palette and indices, large ones (image data
compressed in two pieces) too.
Usage: check_png.py IMAGE_TOOL
"""
import os
import subprocess
import sys
import tempfile

from PIL import Image

CONVERT = "/usr/bin/convert"
PNGQUANT = "/usr/bin/pngquant"
TOOL = sys.argv[1]
failures = []


def vendrix_dump(path):
    run = subprocess.run([TOOL, "dump", path], capture_output=True, text=True)
    if run.returncode != 0:
        return None, run.stderr
    out = run.stdout.split("\n")
    width, height, bits = map(int, out[0].split())
    pixels = [tuple(map(int, line.split())) for line in out[1:] if line]
    return (width, height, bits, pixels), ""


def vendrix_palette(path):
    out = subprocess.run([TOOL, "palette", path], check=True, capture_output=True, text=True).stdout
    return [tuple(map(int, line.split())) for line in out.splitlines()]


def magick_rgba(path):
    """Pixels as ImageMagick decodes them at 8 bits, top row first."""
    raw = subprocess.run([CONVERT, path, "-depth", "8", "rgba:-"], check=True, capture_output=True).stdout
    return [tuple(raw[i:i + 4]) for i in range(0, len(raw), 4)]


def pillow_rgba(path):
    with Image.open(path) as im:
        return [tuple(p) for p in im.convert("RGBA").getdata()]


def png_header(path):
    """Bit depth, color type and interlace method from the IHDR chunk."""
    with open(path, "rb") as f:
        head = f.read(29)
    return head[24], head[25], head[28]


def check_pixels(name, path, expected, bits, tolerance=0):
    dump, error = vendrix_dump(path)
    if dump is None:
        failures.append(f"{name}: Vendrix did not load it: {error.strip()}")
        return None
    width, height, got_bits, pixels = dump
    if got_bits != bits:
        failures.append(f"{name}: Vendrix read {got_bits} bits, expected {bits}")
        return None
    got = [(p[0], p[1], p[2], p[4]) for p in pixels]
    if len(got) != len(expected):
        failures.append(f"{name}: {len(got)} pixels, the peer decodes {len(expected)}")
        return None
    bad = [i for i, (a, b) in enumerate(zip(got, expected)) if any(abs(x - y) > tolerance for x, y in zip(a, b))]
    if bad:
        failures.append(f"{name}: {len(bad)} pixels differ, first at {bad[0]}: {got[bad[0]]} vs {expected[bad[0]]}")
        return None
    print(f"ok   {name}: {width}x{height} at {got_bits} bits")
    return dump


def check_indexed(name, path, bits):
    """A palette PNG: Vendrix's indices and palette are Pillow's."""
    dump = check_pixels(name, path, pillow_rgba(path), bits)
    if dump is None:
        return
    with Image.open(path) as im:
        if im.mode != "P":
            failures.append(f"{name}: Pillow opens it as {im.mode}, not P")
            return
        indices = list(im.getdata())
        flat = im.getpalette()
    entries = [tuple(flat[i:i + 3]) for i in range(0, len(flat), 3)]
    ours = vendrix_palette(path)
    if [p[3] for p in dump[3]] != indices:
        failures.append(f"{name}: indices differ from Pillow's")
    n = min(len(entries), len(ours))
    if ours[:n] != entries[:n]:
        failures.append(f"{name}: palette differs from Pillow's")
    else:
        print(f"ok   {name}: indices and {n} palette entries as Pillow reads them")


def expect_header(name, path, depth, color_type, interlace=None):
    got = png_header(path)
    if got[0] != depth or got[1] != color_type or (interlace is not None and got[2] != interlace):
        failures.append(f"{name}: the peer wrote depth {got[0]}, color type {got[1]}, interlace {got[2]}; "
                        f"the check expected {depth}, {color_type}")
        return False
    return True


def source_images(p):
    w, h = 37, 23
    rgb = Image.new("RGB", (w, h))
    rgb.putdata([((x * 7) % 256, (y * 11) % 256, (x * y * 5) % 256) for y in range(h) for x in range(w)])
    rgb.save(p("src.png"))
    rgba = rgb.copy()
    rgba.putalpha(Image.frombytes("L", (w, h), bytes(((x + y) * 13) % 256 for y in range(h) for x in range(w))))
    rgba.save(p("src-alpha.png"))
    return rgb, rgba


def peers_write(p):
    rgb, rgba = source_images(p)

    # Pillow: every mode it writes, palette PNGs at 1, 2, 4 and 8 bits, and tRNS.
    pillow = [
        ("pil-gray1.png", lambda f: rgb.convert("1").save(f), 1, 0, 1),
        ("pil-gray8.png", lambda f: rgb.convert("L").save(f), 8, 0, 8),
        ("pil-gray16.png", lambda f: rgb.convert("L").point(lambda v: v * 257, "I").convert("I;16").save(f), 16, 0, 8),
        ("pil-gray-alpha.png", lambda f: rgba.convert("LA").save(f), 8, 4, 32),
        ("pil-rgb.png", lambda f: rgb.save(f), 8, 2, 24),
        ("pil-rgba.png", lambda f: rgba.save(f), 8, 6, 32),
        ("pil-rgb-key.png", lambda f: rgb.save(f, transparency=(7, 11, 5)), 8, 2, 32),
        ("pil-gray-key.png", lambda f: rgb.convert("L").save(f, transparency=40), 8, 0, 32),
    ]
    for name, write, depth, color_type, bits in pillow:
        write(p(name))
        if expect_header(f"Pillow {name}", p(name), depth, color_type):
            # Pillow turns 16-bit gray into 32-bit integers; ImageMagick decodes it to 8 bits.
            expected = magick_rgba(p(name)) if depth == 16 else pillow_rgba(p(name))
            check_pixels(f"Pillow {name}", p(name), expected, bits, 1 if depth == 16 else 0)
    for depth, colors, bits in [(1, 2, 1), (2, 4, 4), (4, 16, 4), (8, 200, 8)]:
        name = f"pil-palette{depth}.png"
        rgb.quantize(colors).save(p(name), bits=depth)
        if expect_header(f"Pillow {name}", p(name), depth, 3):
            check_indexed(f"Pillow {name}", p(name), bits)
    keyed = rgb.quantize(16)
    keyed.save(p("pil-palette-trns.png"), transparency=3)
    check_pixels("Pillow palette PNG with a transparent entry", p("pil-palette-trns.png"),
                 pillow_rgba(p("pil-palette-trns.png")), 32)

    # ImageMagick: gray at every depth, 8- and 16-bit color with and without alpha, palette,
    # and Adam7-interlaced files.
    magick = [
        ("im-gray1.png", ["-colorspace", "Gray", "-depth", "1", "-define", "png:color-type=0",
                          "-define", "png:bit-depth=1"], 1, 0, 1, None),
        ("im-gray2.png", ["-colorspace", "Gray", "-depth", "2", "-define", "png:color-type=0",
                          "-define", "png:bit-depth=2"], 2, 0, 4, None),
        ("im-gray4.png", ["-colorspace", "Gray", "-depth", "4", "-define", "png:color-type=0",
                          "-define", "png:bit-depth=4"], 4, 0, 4, None),
        ("im-gray8.png", ["-colorspace", "Gray", "-define", "png:color-type=0", "-define", "png:bit-depth=8"],
         8, 0, 8, None),
        ("im-gray16.png", ["-colorspace", "Gray", "-depth", "16", "-define", "png:color-type=0"], 16, 0, 8, None),
        ("im-rgb8.png", ["PNG24:"], 8, 2, 24, None),
        ("im-rgb16.png", ["PNG48:"], 16, 2, 24, None),
        ("im-rgba8.png", ["-alpha", "on", "PNG32:"], 8, 6, 32, "alpha"),
        ("im-rgba16.png", ["-alpha", "on", "PNG64:"], 16, 6, 32, "alpha"),
        ("im-gray-alpha16.png", ["-colorspace", "Gray", "-depth", "16", "-define", "png:color-type=4"], 16, 4, 32,
         "alpha"),
        ("im-palette8.png", ["-colors", "200", "PNG8:"], 8, 3, 8, None),
        ("im-interlaced-rgb8.png", ["-interlace", "PNG", "PNG24:"], 8, 2, 24, None),
        ("im-interlaced-palette.png", ["-interlace", "PNG", "-colors", "200", "PNG8:"], 8, 3, 8, None),
        ("im-interlaced-gray2.png", ["-interlace", "PNG", "-colorspace", "Gray", "-depth", "2",
                                     "-define", "png:color-type=0", "-define", "png:bit-depth=2"], 2, 0, 4, None),
        ("im-interlaced-rgba16.png", ["-interlace", "PNG", "-alpha", "on", "PNG64:"], 16, 6, 32, "alpha"),
    ]
    for name, options, depth, color_type, bits, source in magick:
        src = p("src-alpha.png") if source == "alpha" else p("src.png")
        prefix = options[-1] if options and options[-1].endswith(":") else ""
        args = options[:-1] if prefix else options
        subprocess.run([CONVERT, src, *args, prefix + p(name)], check=True)
        if not expect_header(f"ImageMagick {name}", p(name), depth, color_type,
                             1 if "interlaced" in name else 0):
            continue
        if color_type == 3:
            check_indexed(f"ImageMagick {name}", p(name), bits)
            check_pixels(f"ImageMagick {name} (ImageMagick's decoding)", p(name), magick_rgba(p(name)), bits)
        else:
            check_pixels(f"ImageMagick {name}", p(name), magick_rgba(p(name)), bits, 1 if depth == 16 else 0)

    # pngquant: palette PNGs as it writes them (fewer bits for few colors, tRNS for alpha).
    if not os.path.exists(PNGQUANT):
        failures.append(f"{PNGQUANT} is missing: install pngquant (scripts/install-deps)")
        return
    for colors, src, name in [(2, "src.png", "pq2.png"), (16, "src.png", "pq16.png"), (256, "src.png", "pq256.png"),
                              (64, "src-alpha.png", "pq-alpha.png")]:
        subprocess.run([PNGQUANT, "--force", "--nofs", "--output", p(name), str(colors), p(src)], check=True)
        depth, color_type, _ = png_header(p(name))
        if name == "pq-alpha.png":
            expected = pillow_rgba(p(name))
            check_pixels(f"pngquant {name} (tRNS)", p(name), expected, 32)
            check_pixels(f"pngquant {name} (ImageMagick's decoding)", p(name), magick_rgba(p(name)), 32)
        else:
            check_indexed(f"pngquant {name} at {depth} bits", p(name), {1: 1, 2: 4, 4: 4, 8: 8}[depth])


def vendrix_writes(p):
    for bits, kind in [(1, "png"), (4, "png"), (8, "png"), (16, "png"), (24, "png"), (32, "png"),
                       (32, "png-alpha"), (1, "png-transparent"), (4, "png-transparent"), (8, "png-transparent")]:
        name = f"v{bits}-{kind}.png"
        subprocess.run([TOOL, "pattern", str(bits), "13", "7", p(name), kind], check=True)
        dump, _ = vendrix_dump(p(name))
        if dump is None:
            failures.append(f"Vendrix cannot read its own {name}")
            continue
        ours = [(px[0], px[1], px[2], px[4]) for px in dump[3]]
        for who, reader in [("Pillow", pillow_rgba), ("ImageMagick", magick_rgba)]:
            if reader(p(name)) == ours:
                print(f"ok   {who} reads Vendrix {name} with the same pixels")
            else:
                failures.append(f"{who} decodes Vendrix {name} differently")
        if bits > 8:
            continue
        with Image.open(p(name)) as im:
            flat = im.getpalette()
            indices = list(im.getdata())
            mode = im.mode
            transparency = im.info.get("transparency")
        if mode != "P":
            failures.append(f"Pillow opens Vendrix {name} as {mode}")
            continue
        # The transparent variants reload in Vendrix as 32 bits; their indices come from the plain file.
        plain = p(f"v{bits}-png.png")
        expected_indices = [px[3] for px in vendrix_dump(plain)[0][3]]
        expected_palette = vendrix_palette(plain)
        entries = [tuple(flat[i:i + 3]) for i in range(0, len(flat), 3)]
        if indices != expected_indices or entries[:1 << bits] != expected_palette:
            failures.append(f"Pillow sees other indices or palette in Vendrix {name}")
        elif kind == "png-transparent" and transparency != 1:
            failures.append(f"Pillow sees transparency {transparency!r} in Vendrix {name}, expected entry 1")
        else:
            print(f"ok   Pillow reads the indices and all {1 << bits} palette entries of Vendrix {name}")


def vendrix_writes_large(p):
    """Images whose image data passes 1 MiB: compressed in two pieces joined into one stream."""
    for bits, width, height in [(8, 1200, 1000), (24, 700, 600)]:
        name = f"v{bits}-large.png"
        subprocess.run([TOOL, "pattern", str(bits), str(width), str(height), p(name), "png"], check=True)
        dump, _ = vendrix_dump(p(name))
        if dump is None:
            failures.append(f"Vendrix cannot read its own {name}")
            continue
        ours = [(px[0], px[1], px[2], px[4]) for px in dump[3]]
        for who, reader in [("Pillow", pillow_rgba), ("ImageMagick", magick_rgba)]:
            if reader(p(name)) == ours:
                print(f"ok   {who} reads Vendrix {name} with the same pixels")
            else:
                failures.append(f"{who} decodes Vendrix {name} differently")


def main():
    with tempfile.TemporaryDirectory() as tmp:
        def p(name):
            return os.path.join(tmp, name)

        peers_write(p)
        vendrix_writes(p)
        vendrix_writes_large(p)
    if failures:
        print("\n".join("FAIL " + f for f in failures))
        sys.exit(1)
    print("all PNG interop checks passed")


main()
