#!/usr/bin/python3
# Prints the PSNR in dB of each RESULT image against SOURCE over the three RGB channels, the same
# way for every tool's output ("inf" for an exact result).
# usage: bench/psnr.py SOURCE RESULT...
import math
import sys

from PIL import Image, ImageChops


def psnr(source, result):
    a = source.convert("RGB")
    b = result.convert("RGB")
    if a.size != b.size:
        sys.exit(f"psnr.py: sizes differ: {a.size} and {b.size}")
    # Sum of squared channel differences, from the histogram of the absolute differences.
    histogram = ImageChops.difference(a, b).histogram()  # 3 x 256 counts
    squared = sum(count * (value % 256) ** 2 for value, count in enumerate(histogram))
    if squared == 0:
        return math.inf
    samples = 3 * a.size[0] * a.size[1]
    return 10 * math.log10(255 * 255 * samples / squared)


def main():
    if len(sys.argv) < 3:
        sys.exit("usage: psnr.py SOURCE RESULT...")
    source = Image.open(sys.argv[1])
    for name in sys.argv[2:]:
        value = psnr(source, Image.open(name))
        print("inf" if math.isinf(value) else f"{value:.2f}")


if __name__ == "__main__":
    main()
