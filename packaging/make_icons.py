#!/usr/bin/python3
"""Writes the icons of the desktop's icon theme at build time: the 16, 32 and 48 pixel images of
app/resources/vendrix.ico as PNG files, pixel for pixel, and a 256 pixel icon drawn by the same
draw() that drew the .ico (app/resources/make_icon.py).

Usage: make_icons.py ICO MAKE_ICON_FOLDER OUTPUT_FOLDER   writes OUTPUT_FOLDER/NxN/vendrix.png
"""
import os
import sys

from PIL import Image

EXTRACTED_SIZES = (16, 32, 48)
DRAWN_SIZE = 256


def save(image, folder, size):
    if image.size != (size, size):
        sys.exit(f"make_icons.py: the {size} pixel icon is {image.size[0]} x {image.size[1]}")
    target = os.path.join(folder, f"{size}x{size}")
    os.makedirs(target, exist_ok=True)
    image.save(os.path.join(target, "vendrix.png"), format="PNG")


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__.strip().splitlines()[-1])
    ico_path, make_icon_folder, output = sys.argv[1:]
    with Image.open(ico_path) as ico:
        sizes = ico.ico.sizes()
        for size in EXTRACTED_SIZES:
            if (size, size) not in sizes:
                sys.exit(f"make_icons.py: {ico_path} has no {size} x {size} image")
            save(ico.ico.getimage((size, size)).convert("RGBA"), output, size)
    sys.path.insert(0, make_icon_folder)
    import make_icon  # noqa: E402 (found through the folder given on the command line)

    save(make_icon.draw(DRAWN_SIZE), output, DRAWN_SIZE)


if __name__ == "__main__":
    main()
