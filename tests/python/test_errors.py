"""What vendrix refuses: vendrix.Error with the core's message for files, ranges and marks;
TypeError and ValueError for arguments of the wrong type or out of range, which never wrap around;
and no input that crashes the interpreter."""
import re

import numpy as np
import pytest
from numpy.lib.stride_tricks import as_strided
from PIL import Image

import vendrix
from conftest import DATA

HOSTILE = DATA / "hostile"
SMALL = np.zeros((2, 3, 3), dtype=np.uint8)


def huge(height, width):
    """An array of that shape that takes no memory: every pixel is the same three bytes."""
    return as_strided(np.zeros(3, dtype=np.uint8), shape=(height, width, 3), strides=(0, 0, 1))


# Files the core refuses, and its message for each.
REFUSED_FILES = [
    ("bmp_cut_after_14_bytes.bmp", "Unsupported bitmap."),
    ("bmp_info_size_39.bmp", "Unsupported bitmap."),
    ("bmp_height_0.bmp", "Bad bitmap dimensions."),
    ("bmp_height_int_min.bmp", "Bad bitmap dimensions."),
    ("bmp_width_7fffffff_32bit.bmp", "Failed to create the DIB section for the bitmap."),
    ("bmp_65536x65536_24bit.bmp", "Failed to create the DIB section for the bitmap."),
    ("bmp_bits_64.bmp", "Bad bitmap bit color count."),
    ("bmp_rle8_hostile_stream.bmp", "Compressed bitmaps unsupported."),
    ("pcx_65536x65536_4planes.pcx", "Failed to create the DIB section for the bitmap."),
    ("pcx_planes_9_bits_8.pcx", "Invalid color depth.  Bits per pixel must be either 1, 4, 8, 16, 24, or 32."),
    ("png_signature_only.png", "PNG file ends early."),
    ("png_ihdr_crc_wrong.png", "Bad PNG chunk checksum."),
    ("png_height_80000000.png", "Bad PNG dimensions."),
    ("size_0.bin", "Not a known file type."),
]


@pytest.mark.parametrize("name, message", REFUSED_FILES)
def test_a_file_the_core_refuses_raises_its_message_after_the_name(name, message):
    path = HOSTILE / name
    with pytest.raises(vendrix.Error) as raised:
        vendrix.reduce(path)
    assert str(raised.value) == f"{path}: {message}"
    assert raised.value.file == str(path)
    assert raised.value.debug


def test_a_missing_file_names_the_file(tmp_path):
    missing = tmp_path / "missing.png"
    with pytest.raises(vendrix.Error, match=re.escape(f"{missing}: Failed to open the file {missing}.")):
        vendrix.reduce(missing)
    with pytest.raises(vendrix.Error, match="missing.pal") as raised:
        vendrix.reduce(SMALL, palette=tmp_path / "missing.pal")
    assert raised.value.file == str(tmp_path / "missing.pal")
    with pytest.raises(vendrix.Error, match="missing.pal"):
        vendrix.load_palette(tmp_path / "missing.pal")


def test_reduce_many_names_the_first_source_it_cannot_read(tmp_path):
    (tmp_path / "bad.png").write_bytes(b"\x89PNG\r\n\x1a\n")
    with pytest.raises(vendrix.Error) as raised:
        vendrix.reduce_many([SMALL, tmp_path / "bad.png", tmp_path / "missing.png"])
    assert raised.value.file == str(tmp_path / "bad.png")


# Marks as vendrix-reduce refuses them, with its messages (the option named as the keyword).
REFUSED_MARKS = [
    ({"fixed": "0-300"}, "fixed: entry 300 is out of range 0..255"),
    ({"fixed": "9-2"}, "fixed: range 9-2 is reversed"),
    ({"unusable": "1,,2"}, "unusable: empty item in '1,,2'"),
    ({"unusable": ""}, "unusable: no entries given"),
    ({"fixed": "-1"}, "fixed: '-1' is not an entry number or a range like 0-15"),
    ({"unusable": "0-255"}, "every entry is marked \"Don't Use\": no entry is left for any pixel"),
    ({"unusable": range(256)}, "every entry is marked \"Don't Use\": no entry is left for any pixel"),
    ({"fixed": "0-5", "unusable": "5-9"}, "unusable: entry 5 is already marked by the other option"),
    ({"fixed": [3, 4, 3]}, "fixed: entry 3 is already marked"),
    # The transparent entry is kept from every other pixel: with every other entry "Don't Use",
    # the opaque pixels would have no entry left.
    ({"unusable": "1-255", "transparent": 0}, "every entry but the transparent entry 0 is marked \"Don't Use\": "
                                              "no entry is left for the opaque pixels"),
    ({"unusable": "0-254", "transparent": 255}, "every entry but the transparent entry 255 is marked "
                                                "\"Don't Use\": no entry is left for the opaque pixels"),
]


@pytest.mark.parametrize("keywords, message", REFUSED_MARKS)
def test_marks_are_refused_as_vendrix_reduce_refuses_them(keywords, message):
    with pytest.raises(vendrix.Error) as raised:
        vendrix.reduce(SMALL, **keywords)
    assert str(raised.value) == message
    with pytest.raises(vendrix.Error):
        vendrix.reduce_many([SMALL, SMALL], **keywords)


def test_one_usable_entry_beside_the_transparent_one_is_enough():
    result = vendrix.reduce(SMALL, unusable="2-255", transparent=0)
    assert len(np.unique(result.indices)) == 1


# Arguments out of range (ValueError) or of the wrong type (TypeError): the message says which.
BAD_ARGUMENTS = [
    ({"fixed": [256]}, ValueError, "fixed: entry 256 is out of range 0..255"),
    ({"unusable": [-1]}, ValueError, "unusable: entry -1 is out of range 0..255"),
    ({"transparent": 256}, ValueError, "transparent: entry 256 is out of range 0..255"),
    ({"transparent": -1}, ValueError, "transparent: entry -1 is out of range 0..255"),
    ({"transparent": True}, TypeError, "not a bool"),
    ({"transparent": 1.0}, TypeError, "not float"),
    ({"fixed": [1.5]}, TypeError, "not float"),
    ({"fixed": 5}, TypeError, "not int"),
    ({"fixed": b"0-5"}, TypeError, "not bytes"),
    ({"palette": [(300, 0, 0)]}, ValueError, "palette color 0: component 300 is out of range 0..255"),
    ({"palette": [(0, 0, 0), (0, -1, 0)]}, ValueError, "palette color 1: component -1 is out of range 0..255"),
    ({"palette": [(0, 0)]}, ValueError, "palette color 0 must be an (r, g, b) triple, not 2 values"),
    ({"palette": [(0, 0, 0)] * 257}, ValueError, "at most 256 colors, not 257"),
    ({"palette": np.zeros((257, 3), np.uint8)}, ValueError, "at most 256 colors, not 257"),
    ({"palette": np.full((2, 3), 300)}, ValueError, "a color component must be 0..255, not 300"),
    ({"palette": np.zeros((4, 4), np.uint8)}, ValueError, "shape (N, 3), not (4, 4)"),
    ({"palette": np.zeros((4, 3), np.float32)}, TypeError, "must hold integers"),
    ({"palette": [(0.5, 0, 0)]}, TypeError, "not float"),
    ({"palette": 7}, TypeError, "not int"),
    ({"progress": "50%"}, TypeError, "progress must be None or a callable"),
    ({"dither": "floyd"}, ValueError, "dither must be one of none, fs or ordered, not 'floyd'"),
    ({"dither": None}, ValueError, "dither must be one of none, fs or ordered, not None"),
    ({"dither": "fs", "dither_level": 101}, ValueError, "dither_level must be an int 0..100, not 101"),
    ({"dither": "fs", "dither_level": 50.0}, ValueError, "dither_level must be an int 0..100, not 50.0"),
    ({"dither": "ordered", "dither_matrix": 16}, ValueError, "dither_matrix must be 2, 4 or 8, not 16"),
    ({"color_space": "lab"}, ValueError, "color_space must be rgb or oklab, not 'lab'"),
    ({"dither": "ordered", "dither_matrix": True}, ValueError, "dither_matrix must be 2, 4 or 8, not True"),
]


@pytest.mark.parametrize("keywords, error, message", BAD_ARGUMENTS)
def test_arguments_out_of_range_or_of_the_wrong_type_raise(keywords, error, message):
    with pytest.raises(error, match=re.escape(message)):
        vendrix.reduce(SMALL, **keywords)


BAD_IMAGES = [
    (np.zeros((4, 4), np.uint8), ValueError, "(height, width, 3) or (height, width, 4), not (4, 4)"),
    (np.zeros((4, 4, 2), np.uint8), ValueError, "not (4, 4, 2)"),
    (np.zeros((4, 4, 5), np.uint8), ValueError, "not (4, 4, 5)"),
    (np.zeros((1, 4, 4, 3), np.uint8), ValueError, "not (1, 4, 4, 3)"),
    (np.zeros((0, 4, 3), np.uint8), ValueError, "the image has no pixels"),
    (np.zeros((4, 0, 4), np.uint8), ValueError, "the image has no pixels"),
    (np.zeros((4, 4, 3), np.uint16), TypeError, "must hold uint8, not uint16"),
    (np.zeros((4, 4, 3), np.float64), TypeError, "must hold uint8, not float64"),
    (huge(1, 2**31), ValueError, "an image of 2147483648 x 1 pixels is larger than a bitmap may be"),
    (huge(2**15, 2**15 + 1), ValueError, "an image of 32769 x 32768 pixels is larger than a bitmap may be"),
    ([[[0, 0, 0]]], TypeError, "not list"),
    (None, TypeError, "not NoneType"),
    (Image.new("RGB", (0, 3)), ValueError, "the image has no pixels"),
]


@pytest.mark.parametrize("image, error, message", BAD_IMAGES)
def test_an_image_of_the_wrong_kind_or_shape_raises(image, error, message):
    with pytest.raises(error, match=re.escape(message)):
        vendrix.reduce(image)
    with pytest.raises(error, match=re.escape(message)):
        vendrix.reduce_many([SMALL, image])


@pytest.mark.parametrize("images", ["tiles.png", SMALL, Image.new("RGB", (2, 2))])
def test_reduce_many_wants_several_images(images):
    with pytest.raises(TypeError, match="iterable of images"):
        vendrix.reduce_many(images)


def test_reduce_many_of_nothing_is_nothing():
    assert vendrix.reduce_many([], fixed="0-15") == []
    # The arguments are checked all the same.
    with pytest.raises(ValueError):
        vendrix.reduce_many([], transparent=300)


BAD_SAVES = [
    ("result", {}, ValueError, "names no format vendrix writes"),
    ("result.gif", {}, ValueError, "names no format vendrix writes"),
    ("result.png", {"format": "gif"}, ValueError, "unknown image format 'gif'"),
    ("result.png", {"format": 2}, TypeError, "must be a str"),
    ("result.png", {"png_compression": 10}, ValueError, "png_compression must be 0..9, not 10"),
    ("result.png", {"png_compression": -1}, ValueError, "png_compression must be 0..9, not -1"),
]


@pytest.mark.parametrize("name, keywords, error, message", BAD_SAVES)
def test_a_save_without_a_known_format_or_level_raises_and_writes_nothing(name, keywords, error, message, tmp_path):
    with pytest.raises(error, match=re.escape(message)):
        vendrix.reduce(SMALL).save(tmp_path / name, **keywords)
    assert list(tmp_path.iterdir()) == []


def test_a_failed_save_raises_error_and_leaves_the_earlier_file(tmp_path):
    result = vendrix.reduce(SMALL)
    (tmp_path / "file").write_text("a file, not a folder")
    with pytest.raises(vendrix.Error) as raised:
        result.save(tmp_path / "file" / "result.png")
    assert raised.value.file == str(tmp_path / "file" / "result.png")
    # A result saved over a folder of that name fails and leaves the folder.
    (tmp_path / "taken.png").mkdir()
    with pytest.raises(vendrix.Error):
        result.save(tmp_path / "taken.png")
    assert (tmp_path / "taken.png").is_dir()
    assert sorted(p.name for p in tmp_path.iterdir()) == ["file", "taken.png"]


def test_palette_files_are_refused_with_the_loaders_message(tmp_path):
    (tmp_path / "text.pal").write_text("not a palette\n")
    with pytest.raises(vendrix.Error, match=re.escape(f"{tmp_path / 'text.pal'}: Failed to determine the file type")):
        vendrix.load_palette(tmp_path / "text.pal")
    with pytest.raises(vendrix.Error, match="Failed to determine the file type"):
        vendrix.reduce(SMALL, palette=tmp_path / "text.pal")


BAD_PALETTE_SAVES = [
    ({"palette": np.zeros((256, 3), np.uint8), "path": "p.pal", "format": "gif"}, ValueError, "unknown palette format"),
    ({"palette": "p.pal", "path": np.zeros((256, 3), np.uint8)}, TypeError, "colors first and the path second"),
    ({"palette": [(0, 0, 256)], "path": "p.pal"}, ValueError, "component 256 is out of range"),
    ({"palette": np.zeros((256, 3), np.uint8), "path": 5}, TypeError, "path must be a str, bytes or os.PathLike"),
]


@pytest.mark.parametrize("arguments, error, message", BAD_PALETTE_SAVES)
def test_save_palette_refuses_bad_arguments(arguments, error, message, tmp_path, monkeypatch):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(error, match=re.escape(message)):
        vendrix.save_palette(**arguments)
    assert list(tmp_path.iterdir()) == []


def test_transparent_pixels_without_an_entry_are_named_in_a_warning():
    pixels = np.zeros((2, 2, 4), dtype=np.uint8)
    pixels[0, 0, 3] = 255
    with pytest.warns(vendrix.TransparencyWarning, match=r"^image has transparent pixels; .* give transparent=N"):
        vendrix.reduce(pixels)
    with pytest.warns(vendrix.TransparencyWarning, match=r"^images\[1\] has transparent pixels"):
        vendrix.reduce_many([SMALL, pixels])
    # Kept transparent, or with no pixel below alpha 128: no warning.
    vendrix.reduce(pixels, transparent=0)
    pixels[..., 3] = 128
    vendrix.reduce(pixels)
