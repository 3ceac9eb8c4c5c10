#!/usr/bin/python3
"""Makes the 24-bit BMP test images of compare.sh: photograph-like and tileset-like, at a size.

usage: make_images.py SIZE FOLDER   (writes photo-SIZE.bmp and tiles-SIZE.bmp)
Pillow only; deterministic for a size.
"""
import random
import sys

from PIL import Image, ImageChops, ImageDraw, ImageFilter

size = int(sys.argv[1])
folder = sys.argv[2]
random.seed(size)


def photo(n):
    # Smooth structure (gradients, a fractal, blurred blobs) plus sensor-like noise in every
    # channel: well over a million distinct colors at 4096 x 4096.
    horizontal = Image.linear_gradient("L").rotate(90).resize((n, n))
    radial = Image.radial_gradient("L").resize((n, n))
    fractal = Image.effect_mandelbrot((n, n), (-2.2, -1.4, 0.8, 1.4), 60)
    blobs = Image.new("L", (n // 8, n // 8), 0)
    draw = ImageDraw.Draw(blobs)
    for _ in range(60):
        x, y, r = random.randrange(n // 8), random.randrange(n // 8), random.randrange(4, n // 24 + 5)
        draw.ellipse((x - r, y - r, x + r, y + r), fill=random.randrange(256))
    blobs = blobs.filter(ImageFilter.GaussianBlur(n // 128 + 1)).resize((n, n), Image.BILINEAR)
    channels = []
    for base, other, sigma in ((horizontal, blobs, 9), (fractal, radial, 7), (radial, blobs, 11)):
        mixed = Image.blend(base, other, 0.45)
        noise = Image.effect_noise((n, n), sigma)
        channels.append(ImageChops.add(mixed, noise, 1.0, -128))
    return Image.merge("RGB", channels)


def tiles(n):
    # 16 x 16 tiles drawn from a set of 48 tile designs, each made of a few of 180 colors.
    colors = [(random.randrange(256), random.randrange(256), random.randrange(256)) for _ in range(180)]
    designs = []
    for _ in range(48):
        tile = Image.new("RGB", (16, 16), random.choice(colors))
        draw = ImageDraw.Draw(tile)
        for _ in range(6):
            x0, y0 = random.randrange(16), random.randrange(16)
            draw.rectangle((x0, y0, x0 + random.randrange(1, 8), y0 + random.randrange(1, 8)), fill=random.choice(colors))
        designs.append(tile)
    image = Image.new("RGB", (n, n))
    for ty in range(0, n, 16):
        for tx in range(0, n, 16):
            image.paste(random.choice(designs), (tx, ty))
    return image


photo(size).save(f"{folder}/photo-{size}.bmp")
tiles(size).save(f"{folder}/tiles-{size}.bmp")
