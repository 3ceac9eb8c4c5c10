"""Fixtures of the Python module's tests: vendrix-reduce to compare with, and the source images.

The tests run against the package that PYTHONPATH finds: the build tree's or an installed one.
VENDRIX_REDUCE names the vendrix-reduce program; VENDRIX_MODULE_DIR, when set, the folder the
package must come from.
"""
import os
import pathlib
import subprocess

import numpy as np
import pytest
from PIL import Image

import vendrix

DATA = pathlib.Path(__file__).resolve().parent.parent / "data"
# Real tiles of a game, when scripts/install-deps --bench installed them; made here otherwise.
REAL_TILES = pathlib.Path("/usr/share/games/wesnoth/1.16/data/core/images/terrain/grass")


def pytest_report_header(config):
    return f"vendrix from {pathlib.Path(vendrix.__file__).parent}"


@pytest.fixture(scope="session")
def reducer():
    """Runs vendrix-reduce with the arguments; returns its standard output, failing on an error."""
    program = os.environ.get("VENDRIX_REDUCE")
    assert program, "VENDRIX_REDUCE must name the vendrix-reduce program"

    def run(*arguments):
        done = subprocess.run(
            [program, "-q", *map(str, arguments)], capture_output=True, text=True, stdin=subprocess.DEVNULL
        )
        assert done.returncode == 0, f"vendrix-reduce {' '.join(map(str, arguments))}: {done.stderr}"
        return done.stdout

    return run


def gradient(width, height, seed):
    """An RGB image with many colors: smooth gradients, a few flat areas and some noise."""
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:height, 0:width]
    pixels = np.stack([x * 255 // max(width - 1, 1), y * 255 // max(height - 1, 1), (x + y) * 4 % 256], axis=-1)
    pixels[: height // 4, : width // 4] = (30, 90, 30)
    pixels = pixels + rng.integers(-6, 7, size=pixels.shape)
    return np.clip(pixels, 0, 255).astype(np.uint8)


def made_tiles(count):
    """Hexagonal tiles as a game draws them: RGBA, transparent outside the hexagon."""
    tiles = []
    size = 72
    y, x = np.mgrid[0:size, 0:size]
    inside = (np.abs(x - 35.5) + np.abs(y - 35.5) / 2 < 36).astype(np.uint8)
    for k in range(count):
        rgb = gradient(size, size, seed=100 + k) // (k + 2) + np.array([20 * k, 60, 10], dtype=np.uint8)
        alpha = np.where(inside, 255, 0).astype(np.uint8)
        alpha[size // 2, :] = 100  # a half-transparent line
        tiles.append(np.dstack([rgb, alpha]))
    return tiles


@pytest.fixture(scope="session")
def tile_files(tmp_path_factory):
    """Four tiles of a tileset as RGBA PNG files: real ones when installed, else made here."""
    real = sorted(REAL_TILES.glob("green*.png"))[:4]
    if len(real) == 4:
        return real
    folder = tmp_path_factory.mktemp("tiles")
    paths = []
    for k, pixels in enumerate(made_tiles(4)):
        paths.append(folder / f"tile{k}.png")
        Image.fromarray(pixels, "RGBA").save(paths[-1])
    return paths


class Source:
    """A source file and its pixels as the core reads them (RGB or RGBA, top row first)."""

    def __init__(self, path, pixels):
        self.path = pathlib.Path(path)
        self.pixels = pixels

    def __repr__(self):
        return self.path.name


def pixels_of(path, mode):
    with Image.open(path) as image:
        return np.asarray(image.convert(mode))


@pytest.fixture(scope="session")
def sources(tmp_path_factory, tile_files):
    """Source files of every kind the core reads, by name."""
    folder = tmp_path_factory.mktemp("sources")
    found = {
        "four.bmp": Source(DATA / "reduce/four.bmp", pixels_of(DATA / "reduce/four.bmp", "RGB")),
        "four-indexed.png": Source(DATA / "reduce/four-indexed.png", pixels_of(DATA / "reduce/four-indexed.png", "RGB")),
        "four-transparent.png": Source(
            DATA / "reduce/four-transparent.png", pixels_of(DATA / "reduce/four-transparent.png", "RGBA")
        ),
        "four-indexed.bmp": Source(DATA / "reduce/four-indexed.bmp", pixels_of(DATA / "reduce/four-indexed.bmp", "RGB")),
    }

    many = gradient(48, 40, seed=1)
    Image.fromarray(many, "RGB").save(folder / "many.png")
    found["many.png"] = Source(folder / "many.png", many)
    Image.fromarray(many, "RGB").save(folder / "many.pcx")
    found["many.pcx"] = Source(folder / "many.pcx", many)

    # Alpha of every kind around the threshold of 128.
    alpha = np.tile(np.array([0, 1, 100, 127, 128, 129, 200, 255], dtype=np.uint8), (24, 4))
    translucent = np.dstack([gradient(32, 24, seed=2), alpha])
    Image.fromarray(translucent, "RGBA").save(folder / "translucent.png")
    found["translucent.png"] = Source(folder / "translucent.png", translucent)

    # A palette image whose tRNS makes two entries transparent and one half so.
    indexed = Image.new("P", (6, 4))
    indexed.putpalette([250, 10, 10, 10, 250, 10, 10, 10, 250, 120, 120, 120, 0, 0, 0, 40, 200, 160])
    indexed.putdata([k % 6 for k in range(24)])
    indexed.save(folder / "indexed-trns.png", transparency=bytes([255, 0, 255, 90, 0, 255]))
    found["indexed-trns.png"] = Source(folder / "indexed-trns.png", pixels_of(folder / "indexed-trns.png", "RGBA"))

    # 16-bit gray: the core keeps each sample's high byte.
    samples = (np.arange(16 * 8, dtype=np.uint32).reshape(8, 16) * 517 % 65536).astype(np.uint16)
    Image.fromarray(samples, "I;16").save(folder / "gray16.png")
    high = (samples >> 8).astype(np.uint8)
    found["gray16.png"] = Source(folder / "gray16.png", np.dstack([high, high, high]))

    # A real tile (or a made one) and the same as a 24-bit PCX without its alpha.
    found["tile.png"] = Source(tile_files[0], pixels_of(tile_files[0], "RGBA"))
    tile_rgb = pixels_of(tile_files[0], "RGB")
    Image.fromarray(tile_rgb, "RGB").save(folder / "tile.pcx")
    found["tile.pcx"] = Source(folder / "tile.pcx", tile_rgb)
    return found


@pytest.fixture(scope="session")
def start_palette(tmp_path_factory):
    """A starting palette as a JASC-PAL file written here, and its colors."""
    rng = np.random.default_rng(7)
    colors = rng.integers(0, 256, size=(256, 3), dtype=np.uint8)
    path = tmp_path_factory.mktemp("palette") / "start.pal"
    lines = ["JASC-PAL", "0100", "256"] + [f"{r} {g} {b}" for r, g, b in colors]
    path.write_text("\r\n".join(lines) + "\r\n")
    return path, colors




def parse_stats(text):
    """The comparisons vendrix-reduce --stats prints: one, or (with -o) one per image name."""
    blocks = {}
    name = None
    for line in text.splitlines():
        if not line.startswith(" ") and line.endswith(":"):
            name = line[:-1]
            continue
        key, value = line.strip().split(": ", 1)
        blocks.setdefault(name, {})[key] = value
    parsed = {
        name: {
            "psnr": values["PSNR"].removesuffix(" dB"),
            "mean_error": values["mean color error"],
            "max_error": values["largest color error"],
            "entries_used": int(values["entries used"]),
        }
        for name, values in blocks.items()
    }
    return parsed[None] if list(parsed) == [None] else parsed


def printed(stats):
    """Result.stats as --stats prints them: two decimals, inf for an exact result."""
    shown = {key: "inf" if np.isinf(value) else f"{value:.2f}" for key, value in stats.items() if key != "entries_used"}
    shown["entries_used"] = stats["entries_used"]
    return shown
