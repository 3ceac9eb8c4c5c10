"""Tile sub-palettes, color depth and strict in the Python module: the same result as
vendrix-reduce with the same options, strict refusals as vendrix.Error naming the tiles, and
keywords out of range refused."""
import numpy as np
import pytest
from PIL import Image

import vendrix
from conftest import gradient, made_tiles

# Keywords of reduce and the vendrix-reduce options that say the same.
OPTION_SETS = {
    "tiles": ({"tile_palettes": 4, "transparent": 3}, ["--tile-palettes", "4", "--transparent", "3"]),
    "tiles with everything": (
        {"tile_palettes": 6, "palette_size": 12, "tile_size": (16, 8), "transparent": 0, "fixed": "13",
         "color_depth": 12, "dither": "fs"},
        ["--tile-palettes", "6", "--palette-size", "12", "--tile-size", "16x8", "--transparent", "0",
         "--fixed", "13", "--color-depth", "12", "--dither", "fs"],
    ),
    "depth alone": (
        {"color_depth": 9, "refine": True, "transparent": 255},
        ["--color-depth", "9", "--refine", "--transparent", "255"],
    ),
}


@pytest.fixture(scope="module")
def tileset(tmp_path_factory):
    """An RGBA tileset of 144 x 72 pixels: two made tiles side by side."""
    path = tmp_path_factory.mktemp("tiles") / "two.png"
    Image.fromarray(np.hstack(made_tiles(2)), "RGBA").save(path)
    return path


@pytest.mark.parametrize("option_set", OPTION_SETS)
def test_reduce_gives_what_vendrix_reduce_gives(option_set, tileset, reducer, tmp_path):
    keywords, options = OPTION_SETS[option_set]
    reducer(*options, tileset, tmp_path / "cli.png")
    expected = Image.open(tmp_path / "cli.png")
    result = vendrix.reduce(tileset, **keywords)
    assert np.array_equal(result.indices, np.asarray(expected))
    assert np.array_equal(result.palette.reshape(-1), np.array(expected.getpalette()[:768], dtype=np.uint8))
    if "tile_palettes" in keywords:
        size = keywords.get("palette_size", 16)
        width, height = keywords.get("tile_size", (8, 8))
        sub = result.indices // size
        tiles = sub.reshape(72 // height, height, 144 // width, width)
        assert (tiles == tiles[:, :1, :, :1]).all(), "a tile mixes sub-palettes"


def test_reduce_many_shares_the_sub_palettes():
    images = [gradient(32, 16, seed=1), gradient(16, 24, seed=2)]
    first, second = vendrix.reduce_many(images, tile_palettes=3, palette_size=8)
    assert np.array_equal(first.palette, second.palette)
    for result in (first, second):
        assert result.indices.max() < 24


def test_strict_names_the_tiles_that_do_not_fit():
    pixels = np.zeros((8, 16, 3), dtype=np.uint8)
    pixels[:, :8] = [[(k * 20, 0, 0) for k in range(8)]] * 8
    pixels[:, 8:] = [[(0, k * 20 + 5, 0) for k in range(8)]] * 8
    with pytest.raises(vendrix.Error, match=r"1 tile does not fit into 1 sub-palettes of 8 colors: 8,0 \(8 colors\)"):
        vendrix.reduce(pixels, tile_palettes=1, palette_size=8, strict=True)
    exact = vendrix.reduce(pixels, tile_palettes=2, palette_size=8, strict=True)
    assert exact.stats["psnr"] == float("inf")


@pytest.mark.parametrize(
    "keywords, message",
    [
        ({"tile_palettes": 0}, "tile_palettes must be an int 1..16"),
        ({"tile_palettes": 17}, "tile_palettes must be an int 1..16"),
        ({"tile_palettes": 8, "palette_size": 64}, "need 512 entries"),
        ({"palette_size": 8}, "palette_size and tile_size need tile_palettes"),
        ({"tile_palettes": 2, "tile_size": (8,)}, "tile_size must be a pair"),
        ({"tile_palettes": 2, "tile_size": (0, 8)}, "tile_size must be an int 1..1024"),
        ({"color_depth": 16}, "color_depth must be None, 15, 12, 9 or 6"),
        ({"tile_palettes": 2, "palette_size": 4, "transparent": 4}, "local entry of the sub-palettes, 0 to 3"),
        ({"tile_palettes": 2, "tile_size": (16, 16)}, "not a whole number of 16 x 16 tiles"),
    ],
)
def test_keywords_out_of_range_raise(keywords, message):
    with pytest.raises(ValueError, match=message):
        vendrix.reduce(gradient(24, 8, seed=3), **keywords)
