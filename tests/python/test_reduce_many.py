"""vendrix.reduce_many against vendrix-reduce -o DIR: one shared palette, and each result the
file the program writes for that source."""
import shutil

import numpy as np
import pytest
from PIL import Image

import vendrix
from conftest import parse_stats, printed

OPTION_SETS = {
    "plain": ({}, []),
    "transparent and marks": ({"transparent": 0, "fixed": "1-15", "unusable": "200-210"},
                              ["--transparent", "0", "--fixed", "1-15", "--unusable", "200-210"]),
    "refine from a palette": ({"refine": True, "palette": "start.pal", "fixed": "16-31"},
                              ["--refine", "--palette", "start.pal", "--fixed", "16-31"]),
}


@pytest.fixture
def tileset(tmp_path, tile_files, sources):
    """A tileset folder: the tiles, a 24-bit BMP and a PCX, as vendrix-reduce -o DIR takes them."""
    folder = tmp_path / "tiles"
    folder.mkdir()
    files = []
    for path in tile_files:
        files.append(folder / path.name)
        shutil.copyfile(path, files[-1])
    for name in ("four.bmp", "many.pcx"):
        files.append(folder / name)
        shutil.copyfile(sources[name].path, files[-1])
    return files


def run_cli(reducer, arguments, files, folder, start_palette, *extra):
    folder.mkdir()
    arguments = [str(start_palette[0]) if a == "start.pal" else a for a in arguments]
    output = reducer(*arguments, *extra, "--stats", "--save-palette", folder / "palette.act", "-o", folder, *files)
    return output, np.frombuffer((folder / "palette.act").read_bytes()[:768], np.uint8).reshape(256, 3)


def keywords_for(option_set, start_palette):
    given = dict(OPTION_SETS[option_set][0])
    if given.get("palette") == "start.pal":
        given["palette"] = start_palette[0]
    return given


@pytest.mark.filterwarnings("ignore::vendrix.TransparencyWarning")
@pytest.mark.parametrize("option_set", OPTION_SETS)
def test_reduce_many_writes_what_vendrix_reduce_o_dir_writes(option_set, tileset, reducer, start_palette, tmp_path):
    printed_stats, palette = run_cli(reducer, OPTION_SETS[option_set][1], tileset, tmp_path / "cli", start_palette)
    results = vendrix.reduce_many(tileset, **keywords_for(option_set, start_palette))

    assert len(results) == len(tileset)
    stats = parse_stats(printed_stats)
    (tmp_path / "module").mkdir()
    for path, result in zip(tileset, results):
        np.testing.assert_array_equal(result.palette, palette)
        result.save(tmp_path / "module" / path.name)
        assert (tmp_path / "module" / path.name).read_bytes() == (tmp_path / "cli" / path.name).read_bytes(), path
        assert printed(result.stats) == stats[str(path)]


@pytest.mark.filterwarnings("ignore::vendrix.TransparencyWarning")
def test_images_of_every_kind_share_the_palette_of_their_files(tileset, reducer, start_palette, tmp_path):
    # --format png: every result a PNG, whatever the source's format.
    run_cli(reducer, ["--transparent", "255"], tileset, tmp_path / "cli", start_palette, "--format", "png")
    images = []
    for k, path in enumerate(tileset):
        kind = k % 3
        if kind == 0:
            images.append(str(path))
        elif kind == 1:
            images.append(Image.open(path))
        else:
            with Image.open(path) as image:
                images.append(np.asarray(image.convert("RGBA" if image.mode == "RGBA" else "RGB")))
    results = vendrix.reduce_many(iter(images), transparent=255)
    (tmp_path / "module").mkdir()
    for path, result in zip(tileset, results):
        name = path.with_suffix(".png").name
        result.save(tmp_path / "module" / name)
        assert (tmp_path / "module" / name).read_bytes() == (tmp_path / "cli" / name).read_bytes(), path
        assert result.transparent == 255


def test_one_image_alone_is_reduced_as_reduce_reduces_it(sources, tmp_path):
    source = sources["tile.png"]
    (alone,) = vendrix.reduce_many([source.path], transparent=3, refine=True)
    single = vendrix.reduce(source.path, transparent=3, refine=True)
    np.testing.assert_array_equal(alone.indices, single.indices)
    np.testing.assert_array_equal(alone.palette, single.palette)
    assert alone.stats == single.stats


def test_the_shared_palette_holds_the_colors_of_every_image():
    # Two images with no color in common: each result uses entries the other does not.
    red = np.zeros((4, 4, 3), np.uint8)
    red[..., 0] = np.arange(16).reshape(4, 4) * 16
    blue = red[..., ::-1].copy()
    first, second = vendrix.reduce_many([red, blue])
    np.testing.assert_array_equal(first.palette, second.palette)
    # 31 colors (black is in both): every one keeps an entry of its own.
    assert len(set(np.unique(first.indices)) | set(np.unique(second.indices))) == 31
    assert first.stats["psnr"] == second.stats["psnr"] == float("inf")
