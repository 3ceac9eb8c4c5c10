#!/usr/bin/python3
"""The simple baseline for tile sub-palettes: k-means of the tiles into GROUPS groups by their
mean color, then median cut of each group's pixels to COLORS colors, each pixel drawn with the
nearest color of its tile's group. Writes the result as an RGB image.

Usage: tile_baseline.py SOURCE OUTPUT [TILE] [GROUPS] [COLORS]
"""
import sys

import numpy as np
from PIL import Image

source, output = sys.argv[1], sys.argv[2]
tile = int(sys.argv[3]) if len(sys.argv) > 3 else 16
groups = int(sys.argv[4]) if len(sys.argv) > 4 else 16
colors = int(sys.argv[5]) if len(sys.argv) > 5 else 16

image = np.asarray(Image.open(source).convert("RGB")).astype(np.float64)
h, w, _ = image.shape
tiles = image.reshape(h // tile, tile, w // tile, tile, 3).transpose(0, 2, 1, 3, 4).reshape(-1, tile * tile, 3)
means = tiles.mean(axis=1)

# k-means on the mean colors, seeded by the tiles spread evenly in brightness order.
order = np.argsort(means.sum(axis=1))
centres = means[order[np.linspace(0, len(order) - 1, groups).astype(int)]].copy()
for _ in range(50):
    labels = ((means[:, None, :] - centres[None, :, :]) ** 2).sum(axis=2).argmin(axis=1)
    moved = np.array([means[labels == g].mean(axis=0) if (labels == g).any() else centres[g] for g in range(groups)])
    if np.allclose(moved, centres):
        break
    centres = moved

result = np.zeros_like(tiles)
for g in range(groups):
    members = np.where(labels == g)[0]
    if len(members) == 0:
        continue
    pixels = tiles[members].reshape(-1, 3).astype(np.uint8)
    strip = Image.fromarray(pixels.reshape(1, -1, 3), "RGB")
    quantized = strip.quantize(colors=colors, method=Image.Quantize.MEDIANCUT)
    palette = np.array(quantized.getpalette()[: 3 * colors], dtype=np.float64).reshape(-1, 3)
    flat = tiles[members].reshape(-1, 3)
    nearest = ((flat[:, None, :] - palette[None, :, :]) ** 2).sum(axis=2).argmin(axis=1)
    result[members] = palette[nearest].reshape(len(members), tile * tile, 3)

out = result.reshape(h // tile, w // tile, tile, tile, 3).transpose(0, 2, 1, 3, 4).reshape(h, w, 3)
Image.fromarray(out.astype(np.uint8), "RGB").save(output)
