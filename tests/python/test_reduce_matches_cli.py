"""vendrix.reduce against vendrix-reduce: for every kind of input (a path, a Pillow image, a numpy
array), the same indices, palette and statistics, and Result.save writes the bytes the program
writes, in each of its three formats."""
import pathlib

import numpy as np
import pytest
from PIL import Image

import vendrix
from conftest import parse_stats, printed

FORMATS = ("bmp", "pcx", "png")

# Option sets as keywords of reduce and as vendrix-reduce options; "start.pal" stands for the
# starting palette file.
OPTION_SETS = {
    "plain": ({}, []),
    "marks": ({"fixed": "0-15", "unusable": "240-255"}, ["--fixed", "0-15", "--unusable", "240-255"]),
    "marks as lists": ({"fixed": [0, 1, 2, 3, 50], "unusable": range(100, 256)}, ["--fixed", "0-3,50", "--unusable", "100-255"]),
    "palette": ({"palette": "start.pal", "fixed": "0-7"}, ["--palette", "start.pal", "--fixed", "0-7"]),
    "transparent": ({"transparent": 0, "fixed": "1-15"}, ["--transparent", "0", "--fixed", "1-15"]),
    "refine": ({"refine": True, "unusable": "128-255"}, ["--refine", "--unusable", "128-255"]),
    "fs": ({"dither": "fs", "dither_level": 80, "unusable": "16-255"}, ["--dither", "fs", "--dither-level", "80", "--unusable", "16-255"]),
    "ordered": (
        {"dither": "ordered", "dither_matrix": 4, "transparent": 0, "unusable": "32-255"},
        ["--dither", "ordered", "--dither-matrix", "4", "--transparent", "0", "--unusable", "32-255"],
    ),
    "oklab": (
        {"refine": True, "color_space": "oklab", "dither": "ordered", "unusable": "64-255"},
        ["--refine", "--color-space", "oklab", "--dither", "ordered", "--unusable", "64-255"],
    ),
    "everything": (
        {"palette": "start.pal", "fixed": "250-254", "unusable": "0-99", "transparent": 255, "refine": True},
        ["--palette", "start.pal", "--fixed", "250-254", "--unusable", "0-99", "--transparent", "255", "--refine"],
    ),
}
SOURCES = [
    "four.bmp",
    "four-indexed.bmp",
    "four-indexed.png",
    "four-transparent.png",
    "many.png",
    "many.pcx",
    "translucent.png",
    "indexed-trns.png",
    "gray16.png",
    "tile.png",
    "tile.pcx",
]


@pytest.fixture(scope="module")
def cli_runs(tmp_path_factory, reducer, start_palette):
    """vendrix-reduce's outputs, run once per source, option set and format."""
    runs = {}
    folder = tmp_path_factory.mktemp("cli")

    def run(source, option_set):
        key = (source.path, option_set)
        if key not in runs:
            arguments = [str(start_palette[0]) if a == "start.pal" else a for a in OPTION_SETS[option_set][1]]
            outputs = {}
            stats = None
            for extension in FORMATS:
                output = folder / f"{len(runs)}.{extension}"
                palette_file = folder / f"{len(runs)}.act"
                printed_stats = reducer(*arguments, "--stats", "--save-palette", palette_file, source.path, output)
                outputs[extension] = output.read_bytes()
                stats = parse_stats(printed_stats)
            with Image.open(folder / f"{len(runs)}.png") as image:
                indices = np.asarray(image)
                transparent = image.info.get("transparency")
            runs[key] = {
                "files": outputs,
                "indices": indices,
                "palette": np.frombuffer(palette_file.read_bytes()[:768], np.uint8).reshape(256, 3),
                "stats": stats,
                "transparent": transparent,
            }
        return runs[key]

    return run


def keywords(option_set, start_palette, palette_kind="path"):
    given = dict(OPTION_SETS[option_set][0])
    if given.get("palette") == "start.pal":
        path, colors = start_palette
        given["palette"] = {"path": path, "array": colors, "triples": [tuple(map(int, c)) for c in colors]}[palette_kind]
    return given


def image_of(source, kind):
    if kind == "path":
        return source.path
    if kind == "str":
        return str(source.path)
    if kind == "pil":
        return Image.open(source.path)
    return source.pixels.copy()


@pytest.mark.filterwarnings("ignore::vendrix.TransparencyWarning")
@pytest.mark.parametrize("option_set", OPTION_SETS)
@pytest.mark.parametrize("source_name", SOURCES)
@pytest.mark.parametrize("kind", ["path", "pil", "numpy"])
def test_each_input_gives_what_vendrix_reduce_gives(kind, source_name, option_set, sources, cli_runs, start_palette,
                                                   tmp_path):
    source = sources[source_name]
    expected = cli_runs(source, option_set)
    result = vendrix.reduce(image_of(source, kind), **keywords(option_set, start_palette))

    np.testing.assert_array_equal(result.indices, expected["indices"])
    np.testing.assert_array_equal(result.palette, expected["palette"])
    assert result.transparent == expected["transparent"]
    assert printed(result.stats) == expected["stats"]
    for extension in FORMATS:
        result.save(tmp_path / f"result.{extension}")
        assert (tmp_path / f"result.{extension}").read_bytes() == expected["files"][extension], extension


@pytest.mark.parametrize("palette_kind", ["array", "triples"])
@pytest.mark.parametrize("option_set", ["palette", "everything"])
def test_colors_given_in_memory_start_as_the_palette_file_does(palette_kind, option_set, sources, cli_runs,
                                                              start_palette):
    source = sources["many.png"]
    expected = cli_runs(source, option_set)
    result = vendrix.reduce(source.path, **keywords(option_set, start_palette, palette_kind))
    np.testing.assert_array_equal(result.indices, expected["indices"])
    np.testing.assert_array_equal(result.palette, expected["palette"])


def test_fewer_colors_than_entries_leave_the_others_black(sources, reducer, tmp_path):
    colors = [(255, 255, 255), (10, 20, 30)]
    (tmp_path / "two.pal").write_text("JASC-PAL\r\n0100\r\n2\r\n255 255 255\r\n10 20 30\r\n")
    reducer("--palette", tmp_path / "two.pal", "--fixed", "0-1", "--unusable", "2-255", sources["many.png"].path,
            tmp_path / "cli.png")
    result = vendrix.reduce(sources["many.png"].pixels, palette=colors, fixed="0-1", unusable="2-255")
    result.save(tmp_path / "module.png")
    assert (tmp_path / "module.png").read_bytes() == (tmp_path / "cli.png").read_bytes()
    assert result.palette[2:].max() == 0


@pytest.mark.parametrize("name, format", [("RESULT.PNG", None), ("result.Bmp", None), ("result.data", "pcx"),
                                          ("result.png", "BMP")])
def test_the_format_comes_from_the_extension_in_any_case_or_from_format(name, format, sources, cli_runs, tmp_path):
    expected = cli_runs(sources["four.bmp"], "plain")["files"]
    result = vendrix.reduce(sources["four.bmp"].path)
    result.save(tmp_path / name, format)
    assert (tmp_path / name).read_bytes() == expected[(format or name.rsplit(".", 1)[1]).lower()]


@pytest.mark.filterwarnings("ignore::vendrix.TransparencyWarning")
def test_png_compression_is_that_of_the_option(sources, reducer, tmp_path):
    source = sources["tile.png"].path
    reducer("--png-compression", "1", source, tmp_path / "cli.png")
    vendrix.reduce(source).save(tmp_path / "module.png", png_compression=1)
    assert (tmp_path / "module.png").read_bytes() == (tmp_path / "cli.png").read_bytes()


def test_to_pil_is_the_png_result(sources, cli_runs, tmp_path):
    expected = cli_runs(sources["four-transparent.png"], "transparent")
    image = vendrix.reduce(sources["four-transparent.png"].path, transparent=0, fixed="1-15").to_pil()
    assert image.mode == "P"
    np.testing.assert_array_equal(np.asarray(image), expected["indices"])
    assert image.getpalette() == expected["palette"].flatten().tolist()
    assert image.info["transparency"] == 0
    # Pillow writes it with entry 0 transparent, and reads back what it wrote.
    image.save(tmp_path / "pil.png")
    with Image.open(tmp_path / "pil.png") as written:
        assert written.info["transparency"] == 0
        np.testing.assert_array_equal(np.asarray(written), expected["indices"])


def test_result_arrays_are_read_only_copies_of_the_result(sources):
    result = vendrix.reduce(sources["many.png"].path)
    for array in (result.indices, result.palette):
        with pytest.raises(ValueError):
            array[0, 0] = 1
    assert result.indices.shape == (40, 48) and result.indices.dtype == np.uint8
    assert result.palette.shape == (256, 3) and result.palette.dtype == np.uint8
    assert (result.width, result.height, result.transparent) == (48, 40, None)
