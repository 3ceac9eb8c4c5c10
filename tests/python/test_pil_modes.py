"""Pillow images of every mode: a PNG opened with Pillow reduces as the core reduces the file itself
(RGB, or RGBA when the file has alpha or a tRNS that makes something transparent), and an image
made in memory as Pillow converts it to RGB or RGBA."""
import numpy as np
import pytest
from PIL import Image

import vendrix
from conftest import gradient

RGB = gradient(12, 8, seed=3)
ALPHA = np.tile(np.array([0, 127, 128, 255], dtype=np.uint8), (8, 3))
SAMPLES16 = (np.arange(96, dtype=np.uint32).reshape(8, 12) * 683 % 65536).astype(np.uint16)


def indexed(bits):
    image = Image.fromarray(RGB, "RGB").quantize(colors=1 << bits, method=Image.Quantize.MEDIANCUT, dither=0)
    return image


# Files as Pillow writes them: the image, the keywords of its save and of the reduction.
FILES = {
    "1-bit gray": (Image.fromarray(RGB[..., 0] > 128), {}),
    "gray": (Image.fromarray(RGB[..., 1], "L"), {}),
    "gray with tRNS": (Image.fromarray(RGB[..., 1] // 16 * 16, "L"), {"transparency": 48}),
    "gray and alpha": (Image.fromarray(np.dstack([RGB[..., 2], ALPHA]), "LA"), {}),
    "16-bit gray": (Image.fromarray(SAMPLES16, "I;16"), {}),
    "16-bit gray with tRNS": (Image.fromarray(SAMPLES16.astype(np.int32), "I"), {"transparency": int(SAMPLES16[2, 3])}),
    "RGB with tRNS": (Image.fromarray(RGB // 64 * 64, "RGB"), {"transparency": (64, 128, 0)}),
    "RGBA": (Image.fromarray(np.dstack([RGB, ALPHA]), "RGBA"), {}),
    "4-bit palette": (indexed(4), {"bits": 4}),
    "palette with one transparent entry": (indexed(8), {"transparency": 3}),
    "palette with a half-transparent entry": (indexed(8), {"transparency": bytes([255, 255, 100])}),
    "palette with an opaque tRNS": (indexed(8), {"transparency": bytes([255] * 8)}),
}


@pytest.mark.filterwarnings("ignore::vendrix.TransparencyWarning")
@pytest.mark.parametrize("transparent", [None, 0])
@pytest.mark.parametrize("name", FILES)
def test_a_png_opened_with_pillow_reduces_as_the_file_does(name, transparent, tmp_path):
    image, saving = FILES[name]
    path = tmp_path / "source.png"
    image.save(path, **saving)
    with Image.open(path) as opened:
        assert opened.format == "PNG"
        from_pillow = vendrix.reduce(opened, transparent=transparent)
    from_file = vendrix.reduce(path, transparent=transparent)
    np.testing.assert_array_equal(from_pillow.indices, from_file.indices)
    np.testing.assert_array_equal(from_pillow.palette, from_file.palette)
    from_pillow.save(tmp_path / "pillow.png")
    from_file.save(tmp_path / "file.png")
    assert (tmp_path / "pillow.png").read_bytes() == (tmp_path / "file.png").read_bytes()


def rgba():
    return Image.fromarray(np.dstack([RGB, ALPHA]), "RGBA")


# Images made in memory, and the mode Pillow converts each to for the reduction.
MEMORY = {
    "CMYK": (Image.fromarray(RGB, "RGB").convert("CMYK"), "RGB"),
    "YCbCr": (Image.fromarray(RGB, "RGB").convert("YCbCr"), "RGB"),
    "HSV": (Image.fromarray(RGB, "RGB").convert("HSV"), "RGB"),
    "RGBX": (Image.fromarray(RGB, "RGB").convert("RGBX"), "RGB"),
    "32-bit integers": (Image.fromarray(RGB[..., 0].astype(np.int32) * 3, "I"), "RGB"),
    "floats": (Image.fromarray(RGB[..., 0].astype(np.float32) * 1.5, "F"), "RGB"),
    "premultiplied RGBA": (rgba().convert("RGBa"), "RGBA"),
    "premultiplied gray": (Image.frombytes("La", (12, 8), np.dstack([RGB[..., 0], ALPHA]).tobytes()), "RGBA"),
    "palette and alpha": (rgba().convert("PA"), "RGBA"),
}


@pytest.mark.parametrize("name", MEMORY)
def test_an_image_in_memory_reduces_as_pillow_converts_it(name):
    image, mode = MEMORY[name]
    expected = np.asarray((image.convert("LA") if image.mode == "La" else image).convert(mode))
    result = vendrix.reduce(image, transparent=0)
    converted = vendrix.reduce(expected, transparent=0)
    np.testing.assert_array_equal(result.indices, converted.indices)
    # The entry stands for transparency only where some pixel is transparent.
    assert result.transparent == converted.transparent


def test_sixteen_bit_gray_keeps_the_high_byte_where_pillow_would_clip():
    # Pillow's own conversion would make every sample above 255 white.
    image = Image.fromarray(SAMPLES16, "I;16")
    high = (SAMPLES16 >> 8).astype(np.uint8)
    result = vendrix.reduce(image)
    np.testing.assert_array_equal(result.indices, vendrix.reduce(np.dstack([high, high, high])).indices)
    assert len(np.unique(result.indices)) > 2
