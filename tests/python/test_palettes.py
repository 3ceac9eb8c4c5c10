"""Palette files: vendrix.save_palette writes what vendrix-reduce --save-palette writes, in each of
the nine formats, and vendrix.load_palette reads every file as the core reads it for --palette."""
import os
import subprocess

import numpy as np
import pytest

import vendrix
from conftest import DATA

FORMATS = {"jasc": "pal", "riff": "pal", "act": "act", "bmp": "bmp", "pcx": "pcx", "png": "png", "gpl": "gpl",
           "hex": "hex", "txt": "txt"}


@pytest.fixture
def core_reads(sources, tmp_path):
    """The colors the core reads from a palette file, or None when it refuses the file: vendrix-reduce
    starts from them with every entry fixed and saves them as an ACT file, whose first 768 bytes
    are the colors."""

    def read(path):
        act = tmp_path / "core.act"
        done = subprocess.run([os.environ["VENDRIX_REDUCE"], "-q", "--palette", path, "--fixed", "0-255",
                               "--save-palette", act, sources["four.bmp"].path, tmp_path / "core.bmp"],
                              capture_output=True, stdin=subprocess.DEVNULL)
        if done.returncode != 0:
            return None
        return np.frombuffer(act.read_bytes()[:768], np.uint8).reshape(256, 3)

    return read


@pytest.mark.parametrize("format", FORMATS)
def test_each_format_is_written_as_vendrix_reduce_writes_it_and_read_back(format, reducer, start_palette, sources,
                                                                         core_reads, tmp_path):
    path, colors = start_palette
    # One name in two folders: a GIMP palette names itself after its file.
    (tmp_path / "cli").mkdir()
    (tmp_path / "module").mkdir()
    cli = tmp_path / "cli" / f"game.{FORMATS[format]}"
    reducer("--palette", path, "--fixed", "0-255", "--save-palette", cli, "--palette-format", format,
            sources["four.bmp"].path, tmp_path / "out.bmp")
    written = tmp_path / "module" / f"game.{FORMATS[format]}"
    vendrix.save_palette(colors, written, format=format)
    assert written.read_bytes() == cli.read_bytes()

    loaded = vendrix.load_palette(written)
    np.testing.assert_array_equal(loaded, core_reads(written))
    np.testing.assert_array_equal(loaded, colors)


@pytest.mark.parametrize("name", ["game.act", "game.BMP", "game.gpl", "game.hex", "game.txt", "game.png",
                                  "game.pcx", "game.pal", "game"])
def test_without_a_format_the_extension_chooses_as_it_does_for_vendrix_reduce(name, reducer, start_palette, sources,
                                                                             tmp_path):
    path, colors = start_palette
    (tmp_path / "cli").mkdir()
    reducer("--palette", path, "--fixed", "0-255", "--save-palette", tmp_path / "cli" / name, sources["four.bmp"].path,
            tmp_path / "out.bmp")
    vendrix.save_palette(colors, tmp_path / name)
    assert (tmp_path / name).read_bytes() == (tmp_path / "cli" / name).read_bytes()


# The palette fixtures and the hostile palette files, read or refused alike.
ODD_FILES = sorted(
    p for p in [*(DATA / "palettes").iterdir(), *(DATA / "hostile").iterdir()]
    if p.suffix in (".pal", ".act", ".gpl", ".hex", ".txt", ".bin") or p.parent.name == "palettes" and p.suffix != ".md"
    and p.suffix != ".py"
)


@pytest.mark.parametrize("path", ODD_FILES, ids=lambda p: p.name)
def test_odd_palette_files_load_as_the_core_loads_them(path, core_reads):
    expected = core_reads(path)
    if expected is None:
        with pytest.raises(vendrix.Error):
            vendrix.load_palette(path)
    else:
        np.testing.assert_array_equal(vendrix.load_palette(path), expected)


def test_short_palettes_are_saved_with_black_after_them(tmp_path):
    vendrix.save_palette([(1, 2, 3), (250, 251, 252)], tmp_path / "short.act")
    loaded = vendrix.load_palette(tmp_path / "short.act")
    assert loaded[:2].tolist() == [[1, 2, 3], [250, 251, 252]]
    assert not loaded[2:].any()


def test_a_result_palette_saves_and_starts_the_next_run(sources, tmp_path):
    first = vendrix.reduce(sources["many.png"].path, refine=True)
    vendrix.save_palette(first.palette, tmp_path / "game.gpl")
    again = vendrix.reduce(sources["many.png"].path, palette=tmp_path / "game.gpl", fixed="0-255")
    np.testing.assert_array_equal(again.palette, first.palette)
    np.testing.assert_array_equal(again.indices, first.indices)
