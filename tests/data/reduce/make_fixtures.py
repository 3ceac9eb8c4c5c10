#!/usr/bin/python3
"""Writes the vendrix-reduce fixtures of this folder with Pillow (run with /usr/bin/python3)."""
from PIL import Image

RED, GREEN, BLUE, GREY, BLACK = (255, 0, 0), (0, 255, 0), (0, 0, 255), (200, 200, 200), (0, 0, 0)


def image(rows, mode="RGB"):
    im = Image.new("RGB", (len(rows[0]), len(rows)))
    for y, row in enumerate(rows):
        for x, c in enumerate(row):
            im.putpixel((x, y), c)
    return im


four = image([[RED, GREEN, BLUE, GREY], [GREY, BLUE, GREEN, RED]])
four.save("four.bmp")
four.save("four.pcx")
four.convert("P", palette=Image.ADAPTIVE, colors=4).save("four-indexed.bmp")
image([[BLACK, RED, GREEN], [GREEN, BLACK, RED]]).save("black-red-green.bmp")
image([[RED, GREEN], [BLUE, GREY]]).convert("P", palette=Image.ADAPTIVE, colors=4).convert("1").save("mono.bmp")
# PNG sources: the same image as RGB and as a 2-bit palette PNG, and with two transparent pixels.
four.save("four.png")
four.convert("P", palette=Image.ADAPTIVE, colors=4).save("four-indexed.png", bits=2)
clear = (0, 0, 0, 0)
transparent = Image.new("RGBA", (4, 2))
transparent.putdata([RED + (255,), GREEN + (255,), (9, 9, 9, 0), GREY + (255,),
                     GREY + (200,), BLUE + (255,), GREEN + (127,), RED + (128,)])
transparent.save("four-transparent.png")
