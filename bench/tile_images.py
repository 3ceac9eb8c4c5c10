#!/usr/bin/python3
"""Makes the tilesets the tile sub-palette figures are measured on, in OUT_DIR:
real.*.png: crops of game tilesets from Debian's game packages (the tiles of a game laid side by
side, flattened on black), and exact-K.png: tilesets whose 8x8 tiles each draw 6 to 15 colors
from one of K overlapping base palettes of 16 colors.

Usage: tile_images.py OUT_DIR
"""
import glob
import os
import random
import sys

from PIL import Image

out = sys.argv[1]
os.makedirs(out, exist_ok=True)


def sheet(paths, size, cell, name):
    """Lays crops of cell x cell pixels of the images side by side into a size x size sheet."""
    image = Image.new("RGB", (size, size))
    place = 0
    per_row = size // cell
    for path in sorted(paths):
        try:
            tile = Image.open(path).convert("RGBA")
        except OSError:
            continue
        if tile.width < cell or tile.height < cell:
            continue
        x0 = (tile.width - cell) // 2
        y0 = (tile.height - cell) // 2
        crop = tile.crop((x0, y0, x0 + cell, y0 + cell))
        flat = Image.new("RGB", crop.size)
        flat.paste(crop, mask=crop.split()[3])
        image.paste(flat, ((place % per_row) * cell, (place // per_row) * cell))
        place += 1
        if place == per_row * per_row:
            break
    image.save(os.path.join(out, name))
    print(name, place, "tiles of", cell)


games = "/usr/share/games"
sheet(glob.glob(games + "/wesnoth/*/data/core/images/terrain/**/*.png", recursive=True), 1024, 64,
      "real.wesnoth-terrain.png")
sheet(glob.glob(games + "/pingus/data/images/groundpieces/**/*.png", recursive=True), 512, 64,
      "real.pingus-ground.png")
sheet(glob.glob(games + "/lincity-ng/images/tiles/*.png", recursive=True), 512, 64, "real.lincity-tiles.png")
sheet(glob.glob(games + "/wesnoth/*/data/core/images/units/**/*.png", recursive=True), 512, 64,
      "real.wesnoth-units.png")

# Exact packing: K base palettes of 16 colors, each sharing 4 colors with the next.
rng = random.Random(7)
for bases_count, size in ((4, 256), (8, 512), (16, 1024)):
    bases = []
    for b in range(bases_count):
        bases.append([((12 * b + k) * 5 % 256, (255 - (12 * b + k) * 3) % 256, ((12 * b + k) * 37) % 256)
                      for k in range(16)])
    image = Image.new("RGB", (size, size))
    pixels = image.load()
    for ty in range(size // 8):
        for tx in range(size // 8):
            base = list(bases[(tx * 7 + ty * 3 + tx // 3) % bases_count])
            rng.shuffle(base)
            colors = base[: rng.randint(6, 15)]
            for y in range(8):
                for x in range(8):
                    pixels[tx * 8 + x, ty * 8 + y] = colors[(x + 8 * y + rng.randint(0, 64)) % len(colors)]
    image.save(os.path.join(out, f"exact-{bases_count}.png"))
    print(f"exact-{bases_count}.png", size)
