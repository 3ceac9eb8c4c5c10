#!/usr/bin/python3
"""Draws vendrix.ico: a 4 x 4 grid of palette swatches on a dark tile, with a highlighted cell,
at 48, 32 and 16 pixels (each size drawn on its own, not scaled). packaging/make_icons.py draws
the 256-pixel icon of the desktop's icon theme with the same draw(); lines and gaps grow with
the size above 48 pixels, so the three small images are as they always were.

Run with the system Python that has Pillow:  /usr/bin/python3 make_icon.py
"""
import colorsys
import os

from PIL import Image, ImageDraw


def draw(size):
    image = Image.new("RGBA", (size, size), (0, 0, 0, 0))
    d = ImageDraw.Draw(image)
    radius = max(2, size // 8)
    line = max(1, size // 48)
    d.rounded_rectangle([0, 0, size - 1, size - 1], radius=radius, fill=(36, 40, 56, 255),
                        outline=(12, 14, 20, 255), width=line)
    margin = max(2, size // 8)
    gap = 1 if size < 32 else 2 * line
    cells = 4 if size >= 32 else 3
    cell = (size - 2 * margin - (cells - 1) * gap) // cells
    offset = (size - (cells * cell + (cells - 1) * gap)) // 2
    for row in range(cells):
        for col in range(cells):
            hue = (col + row * cells) / (cells * cells)
            value = 1.0 - 0.35 * (row / max(1, cells - 1))
            r, g, b = colorsys.hsv_to_rgb(hue, 0.75, value)
            x = offset + col * (cell + gap)
            y = offset + row * (cell + gap)
            d.rectangle([x, y, x + cell - 1, y + cell - 1], fill=(int(r * 255), int(g * 255), int(b * 255), 255))
    # The selected cell: a white ring around the last swatch of the first row.
    if size >= 32:
        x = offset + (cells - 1) * (cell + gap)
        y = offset
        d.rectangle([x - line, y - line, x + cell - 1 + line, y + cell - 1 + line], outline=(255, 255, 255, 255),
                    width=line)
    return image


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    images = [draw(48), draw(32), draw(16)]
    images[0].save(os.path.join(here, "vendrix.ico"), format="ICO",
                   sizes=[(48, 48), (32, 32), (16, 16)], append_images=images[1:])


if __name__ == "__main__":
    main()
