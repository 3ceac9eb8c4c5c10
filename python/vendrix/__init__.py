"""Vendrix: reduce tileset artwork to 8-bit images that share one palette of 256 entries.

The reduction is the one ``vendrix-reduce`` runs: for the same source and options, a result has
the same indices and palette, and ``Result.save`` writes the same bytes. Reduce one image::

    import vendrix
    result = vendrix.reduce("tiles.png", fixed="0-15", transparent=255)
    result.save("tiles-8bit.png")

or a whole tileset to one shared palette, as ``vendrix-reduce -o DIR`` does::

    results = vendrix.reduce_many(["grass.png", "water.png", "font.pcx"], transparent=0)
    vendrix.save_palette(results[0].palette, "game.pal")

An image is a path (``str``, ``bytes`` or ``os.PathLike``) to a BMP, PCX or PNG file, read by the
same loaders as ``vendrix-reduce``; a Pillow image of any mode (read as RGB, or as RGBA when it has
alpha); or a numpy ``uint8`` array of shape ``(height, width, 3)`` or ``(height, width, 4)``.

What vendrix refuses (an unreadable file, a bad range string, marks that leave no entry) raises
``vendrix.Error`` with the core's message; arguments of the wrong type raise ``TypeError``, values
out of range (an entry of 256, a color component of 300, an array of the wrong shape, more than
256 colors) ``ValueError``. The reduction releases the GIL: threads reduce images at once.
"""

from __future__ import annotations

import operator
import os
import sys
import warnings

import numpy as np

from . import _vendrix
from ._vendrix import Cancelled, Error, TransparencyWarning

__all__ = [
    "Cancelled",
    "Error",
    "Result",
    "TransparencyWarning",
    "load_palette",
    "reduce",
    "reduce_many",
    "save_palette",
]

# The image formats a result is saved in (the core's bitmap file types).
_IMAGE_FORMATS = {"bmp": 0, "pcx": 1, "png": 2}
# The palette file formats, named as vendrix-reduce --palette-format names them.
_PALETTE_FORMATS = {
    "jasc": 0,
    "riff": 1,
    "act": 2,
    "bmp": 3,
    "pcx": 4,
    "png": 5,
    "gpl": 6,
    "hex": 7,
    "txt": 8,
    "paintnet": 8,
}
# The dithering methods, as vendrix-reduce --dither names them.
_DITHER_METHODS = {"none": 0, "fs": 1, "ordered": 2}
# The color spaces, as vendrix-reduce --color-space names them.
_COLOR_SPACES = {"rgb": 0, "oklab": 1}
_OPEN, _FIXED, _UNUSABLE = 0, 1, 2
_ENTRIES = 256
_DEFAULT_PNG_COMPRESSION = 6

# Pillow modes that hold 16-bit gray samples, and those that carry alpha.
_SIXTEEN_BIT_GRAY_MODES = {"I;16", "I;16L", "I;16B", "I;16N"}
_ALPHA_MODES = {"RGBA", "RGBa", "LA", "La", "PA"}


class Result:
    """One image reduced to 8 bits: palette entries for its pixels and the 256 colors.

    ``indices`` and ``palette`` are read-only arrays; copy them to change them.
    """

    __slots__ = ("_result", "_indices", "_palette")

    def __init__(self, result: _vendrix._Result) -> None:
        self._result = result
        self._indices = None
        self._palette = None

    @property
    def indices(self) -> np.ndarray:
        """The palette entry of each pixel: a ``uint8`` array ``(height, width)``, top row first."""
        if self._indices is None:
            indices = self._result.indices()
            indices.flags.writeable = False
            self._indices = indices
        return self._indices

    @property
    def palette(self) -> np.ndarray:
        """The final palette: a ``uint8`` array ``(256, 3)`` of red, green and blue."""
        if self._palette is None:
            colors = self._result.colors()
            colors.flags.writeable = False
            self._palette = colors
        return self._palette

    @property
    def transparent(self) -> int | None:
        """The entry that stands for transparent pixels, or None."""
        entry = self._result.transparent
        return None if entry < 0 else entry

    @property
    def width(self) -> int:
        return self._result.width

    @property
    def height(self) -> int:
        return self._result.height

    @property
    def stats(self) -> dict:
        """The result against its source, as ``vendrix-reduce --stats`` prints them.

        ``psnr`` in dB (``inf`` for an exact result), ``mean_error`` and ``max_error`` (RGB
        distances of a pixel to its source color) and ``entries_used``. Transparent pixels are
        left out when the run had a transparent entry.
        """
        return self._result.stats()

    def to_pil(self):
        """The result as a Pillow ``"P"`` image with the palette, its transparent entry marked."""
        from PIL import Image

        image = Image.frombytes("P", (self.width, self.height), self.indices.tobytes())
        image.putpalette(self.palette.tobytes())
        if self.transparent is not None:
            image.info["transparency"] = self.transparent
        return image

    def save(self, path, format: str | None = None, *, png_compression: int = _DEFAULT_PNG_COMPRESSION) -> None:
        """Writes the result as BMP, PCX or PNG: exactly the file ``vendrix-reduce`` writes.

        ``format`` is ``"bmp"``, ``"pcx"`` or ``"png"``, or None to choose by the extension of
        ``path`` (any letter case). ``png_compression`` is the zlib level of a PNG, 0 to 9, as
        ``--png-compression``. The file is written under a temporary name beside ``path`` and
        renamed over it once complete: a failed save (``vendrix.Error``) leaves an earlier file
        as it was. A PNG marks the transparent entry transparent.
        """
        encoded = _path_bytes(path, "path")
        if format is None:
            name = os.fsdecode(encoded)
            dot = name.rfind(".")
            code = _IMAGE_FORMATS.get(name[dot + 1 :].lower()) if dot >= 0 else None
            if code is None:
                raise ValueError(f"{name!r} names no format vendrix writes: end it in .bmp, .pcx or .png, or give format")
        else:
            code = _format_code(format, _IMAGE_FORMATS, "image format")
        level = _integer(png_compression, "png_compression")
        if not 0 <= level <= 9:
            raise ValueError(f"png_compression must be 0..9, not {level}")
        self._result.save(encoded, code, level)

    def __repr__(self) -> str:
        transparent = "" if self.transparent is None else f", transparent={self.transparent}"
        return f"<vendrix.Result {self.width}x{self.height}{transparent}>"


def reduce(
    image,
    *,
    palette=None,
    fixed=None,
    unusable=None,
    transparent: int | None = None,
    refine: bool = False,
    dither: str = "none",
    dither_level: int = 100,
    dither_matrix: int = 8,
    color_space: str = "rgb",
    progress=None,
    tile_palettes: int | None = None,
    palette_size: int = 16,
    tile_size=(8, 8),
    color_depth: int | None = None,
    strict: bool = False,
) -> Result:
    """Reduces one image to 8 bits with a palette of 256 entries, as ``vendrix-reduce`` does.

    image: a path to a BMP, PCX or PNG file, a Pillow image, or a ``uint8`` array ``(H, W, 3)``
        or ``(H, W, 4)``.
    palette: the starting colors: None (black), a palette file in any of the nine formats (JASC-PAL,
        RIFF, ACT, BMP, PCX, PNG, GIMP, hex, Paint.NET), or up to 256 ``(r, g, b)`` triples or a
        ``(N, 3)`` array; entries past N are black. Fixed and unusable entries keep these colors.
    fixed: entries that keep their color ("Don't Change"): a range string such as ``"0-15,255"``,
        or an iterable of entries.
    unusable: entries that no pixel may use ("Don't Use"), in the same forms. At least one entry
        must stay usable, besides the transparent one; an entry may carry one mark only.
    transparent: None, or the entry that pixels with alpha below 128 become; no other pixel gets it,
        and a PNG result marks it transparent. Without it, such pixels are reduced by their colors
        as if opaque, with a ``TransparencyWarning``.
    refine: refine the new colors, closer to the source, a little slower (``--refine``).
    dither: which entry each pixel gets once the palette is chosen (``--dither``): ``"none"`` (the
        nearest), ``"fs"`` (serpentine Floyd-Steinberg) or ``"ordered"`` (a Bayer pattern). A pixel
        of exactly an entry's color keeps that entry; transparent pixels take no part.
    dither_level: 0 to 100 (``--dither-level``): for ``"fs"`` the share of the error carried on,
        for ``"ordered"`` the strength of the pattern; 0 is no dithering.
    dither_matrix: 2, 4 or 8, the size of the ordered pattern (``--dither-matrix``).
    color_space: ``"rgb"`` or ``"oklab"`` (``--color-space``): the space in which ``refine``
        measures the error of its colors and each pixel gets its nearest entry, also within
        dithering and for a palette given whole; ``"oklab"`` matches colors as people see them.
    progress: None, or a callable taking the fraction done (0 to 1, never moving back). Returning
        False cancels the run with ``vendrix.Cancelled``; any other return goes on; an exception it
        raises ends the run and propagates.
    tile_palettes: None, or 1 to 16 sub-palettes (``--tile-palettes``): every tile takes its
        indices from one sub-palette; sub-palette k is entries k*palette_size to
        k*palette_size+palette_size-1. ``transparent`` is then the local entry of every sub-palette.
    palette_size: colors per sub-palette (``--palette-size``), tile_palettes*palette_size <= 256.
    tile_size: the tile's ``(width, height)`` in pixels (``--tile-size``); the image must be a
        whole number of tiles.
    color_depth: None, or 15, 12, 9 or 6 (``--color-depth``): every written color on the levels of
        5, 4, 3 or 2 bits per channel.
    strict: no color may change (``--strict``): a ``vendrix.Error`` names the tiles, or without
        tiles the colors, that do not fit.
    """
    dithering = _dithering(dither, dither_level, dither_matrix)
    space = _color_space(color_space)
    hardware = _hardware(tile_palettes, palette_size, tile_size, color_depth, strict)
    return _reduce_images(
        [image], ["image"], palette, fixed, unusable, transparent, refine, dithering, progress, space, hardware
    )[0]


def reduce_many(
    images,
    *,
    palette=None,
    fixed=None,
    unusable=None,
    transparent: int | None = None,
    refine: bool = False,
    dither: str = "none",
    dither_level: int = 100,
    dither_matrix: int = 8,
    color_space: str = "rgb",
    progress=None,
    tile_palettes: int | None = None,
    palette_size: int = 16,
    tile_size=(8, 8),
    color_depth: int | None = None,
    strict: bool = False,
) -> list[Result]:
    """Reduces several images to one shared palette, as ``vendrix-reduce -o DIR`` does.

    The colors of all images are counted together, each pixel alike whatever image it is in; every
    image is indexed against the one palette, with the marks and the transparent entry holding for
    all of them. Returns one result per image, in order; each has the shared palette. The keywords
    are those of ``reduce``; the images together may have at most 2**28 pixels.
    """
    if _is_path(images) or isinstance(images, np.ndarray) or _is_pil_image(images):
        raise TypeError("reduce_many takes an iterable of images; reduce takes one image")
    dithering = _dithering(dither, dither_level, dither_matrix)
    space = _color_space(color_space)
    hardware = _hardware(tile_palettes, palette_size, tile_size, color_depth, strict)
    images = list(images)
    names = [f"images[{k}]" for k in range(len(images))]
    return _reduce_images(
        images, names, palette, fixed, unusable, transparent, refine, dithering, progress, space, hardware
    )


def load_palette(path) -> np.ndarray:
    """The 256 colors of a palette file, ``uint8`` ``(256, 3)``, read as ``--palette`` reads it.

    Any of the nine formats, told by the content: JASC-PAL, RIFF PAL, ACT, BMP, PCX, PNG, GIMP
    ``.gpl``, ``.hex`` and Paint.NET ``.txt``; entries a file does not hold are black.
    """
    return _vendrix._load_palette(_path_bytes(path, "path"))


def save_palette(palette, path, format: str | None = None) -> None:
    """Writes up to 256 colors (entries past them black) as a palette file, as ``--save-palette``.

    ``format`` is one of ``jasc riff act bmp pcx png gpl hex txt``, or None to choose by the
    extension of ``path`` as ``vendrix-reduce`` does (``.act .bmp .pcx .png .gpl .hex .txt``,
    JASC-PAL for any other). The file is replaced only once written in full.
    """
    if _is_path(palette):
        raise TypeError("save_palette takes the colors first and the path second")
    colors = _colors(palette)
    code = -1 if format is None else _format_code(format, _PALETTE_FORMATS, "palette format")
    _vendrix._save_palette(colors, _path_bytes(path, "path"), code)


def _dithering(dither, level, matrix):
    """The codes of the dithering keywords, checked: (method, level, matrix)."""
    if not isinstance(dither, str) or dither not in _DITHER_METHODS:
        raise ValueError(f"dither must be one of none, fs or ordered, not {dither!r}")
    if isinstance(level, bool) or not isinstance(level, (int, np.integer)) or not 0 <= level <= 100:
        raise ValueError(f"dither_level must be an int 0..100, not {level!r}")
    if isinstance(matrix, bool) or not isinstance(matrix, (int, np.integer)) or matrix not in (2, 4, 8):
        raise ValueError(f"dither_matrix must be 2, 4 or 8, not {matrix!r}")
    return _DITHER_METHODS[dither], int(level), int(matrix)


def _color_space(name):
    """The code of the color_space keyword, checked."""
    if not isinstance(name, str) or name not in _COLOR_SPACES:
        raise ValueError(f"color_space must be rgb or oklab, not {name!r}")
    return _COLOR_SPACES[name]


def _hardware(tile_palettes, palette_size, tile_size, color_depth, strict):
    """The tile, color depth and strict keywords, checked: None when all are at their defaults."""

    def whole(value, name, low, high):
        if isinstance(value, bool) or not isinstance(value, (int, np.integer)) or not low <= value <= high:
            raise ValueError(f"{name} must be an int {low}..{high}, not {value!r}")
        return int(value)

    if tile_palettes is None and (palette_size != 16 or tuple(tile_size) != (8, 8)):
        raise ValueError("palette_size and tile_size need tile_palettes")
    palettes = 0 if tile_palettes is None else whole(tile_palettes, "tile_palettes", 1, 16)
    size = whole(palette_size, "palette_size", 1, 256)
    if palettes * size > 256:
        raise ValueError(f"tile_palettes={palettes} of palette_size={size} need {palettes * size} entries; 256 exist")
    if isinstance(tile_size, (str, bytes)) or len(tile_size) != 2:
        raise ValueError(f"tile_size must be a pair (width, height), not {tile_size!r}")
    width, height = (whole(side, "tile_size", 1, 1024) for side in tile_size)
    depths = {None: 0, 15: 5, 12: 4, 9: 3, 6: 2}
    if isinstance(color_depth, bool) or color_depth not in depths:
        raise ValueError(f"color_depth must be None, 15, 12, 9 or 6, not {color_depth!r}")
    if palettes == 0 and color_depth is None and not strict:
        return None
    return palettes, size, width, height, depths[color_depth], bool(strict)


def _reduce_images(
    images, names, palette, fixed, unusable, transparent, refine, dithering, progress, space=0, hardware=None
):
    entry = None if transparent is None else _entry(transparent, "transparent")
    marks = _marks(fixed, unusable, entry)
    palette_file = colors = None
    if _is_path(palette):
        palette_file = _path_bytes(palette, "palette")
    elif palette is not None:
        colors = _colors(palette)
    if progress is not None and not callable(progress):
        raise TypeError("progress must be None or a callable taking the fraction done")
    if not images:
        return []
    sources = [_source(image, name) for image, name in zip(images, names)]
    results, unkept = _vendrix._reduce(
        sources,
        palette_file,
        colors,
        bytes(marks),
        -1 if entry is None else entry,
        bool(refine),
        *dithering,
        progress,
        color_space=space,
        hardware=hardware,
    )
    for name in unkept:
        warnings.warn(
            f"{name} has transparent pixels; they are reduced by their colors as if opaque. "
            "To keep them transparent, give transparent=N (they become palette entry N).",
            TransparencyWarning,
            stacklevel=3,
        )
    return [Result(result) for result in results]


def _is_path(value) -> bool:
    return isinstance(value, (str, bytes, os.PathLike))


def _path_bytes(path, what: str) -> bytes:
    if not _is_path(path):
        raise TypeError(f"{what} must be a str, bytes or os.PathLike path, not {type(path).__name__}")
    return os.fsencode(path)


def _is_pil_image(value) -> bool:
    # Only Pillow itself makes its images: when it was never imported, value is none of them.
    module = sys.modules.get("PIL.Image")
    return module is not None and isinstance(value, module.Image)


def _source(image, name: str):
    """The pair the compiled module reduces: (path, None) for a file, else (name, pixels)."""
    if _is_path(image):
        return os.fsencode(image), None
    if isinstance(image, np.ndarray):
        if image.dtype != np.uint8:
            raise TypeError(f"an image array must hold uint8, not {image.dtype}")
        if image.ndim != 3 or image.shape[2] not in (3, 4):
            raise ValueError(
                f"an image array must have the shape (height, width, 3) or (height, width, 4), not {image.shape}"
            )
        return os.fsencode(name), image
    if _is_pil_image(image):
        return os.fsencode(name), _pil_pixels(image)
    raise TypeError(
        "an image is a path, a PIL.Image.Image or a numpy uint8 array (H, W, 3) or (H, W, 4), "
        f"not {type(image).__name__}"
    )


def _pil_pixels(image) -> np.ndarray:
    """The pixels of a Pillow image as RGB, or RGBA when it has alpha, as the core reads its files."""
    mode = image.mode
    transparency = image.info.get("transparency")
    if image.width == 0 or image.height == 0:
        raise ValueError("the image has no pixels")
    if mode in _SIXTEEN_BIT_GRAY_MODES or (mode == "I" and image.format == "PNG"):
        # 16-bit gray (a PNG's is opened as "I"): the high byte of each sample, as the core reads
        # such a PNG, where Pillow's conversion would clip every sample above 255 to white.
        samples = np.asarray(image).astype(np.int64)
        gray = (np.clip(samples, 0, 65535) >> 8).astype(np.uint8)
        channels = [gray, gray, gray]
        if isinstance(transparency, int):
            channels.append(np.where(samples == transparency, 0, 255).astype(np.uint8))
        return np.stack(channels, axis=-1)
    if mode in _ALPHA_MODES:
        alpha = True
    elif mode == "P":
        # A palette whose transparency makes nothing transparent gives no alpha, as in the core.
        if image.palette is not None and image.palette.mode == "RGBA":
            alpha = True
        elif isinstance(transparency, (bytes, bytearray)):
            alpha = any(value != 255 for value in transparency)
        else:
            alpha = transparency is not None
    else:
        alpha = transparency is not None
    if alpha:
        # Pillow converts premultiplied gray to RGBA only through LA.
        return np.asarray((image.convert("LA") if mode == "La" else image).convert("RGBA"))
    if transparency is not None:
        # Dropped before the conversion, which would otherwise warn about it.
        image = image.copy()
        del image.info["transparency"]
    return np.asarray(image.convert("RGB"))


def _integer(value, what: str) -> int:
    if isinstance(value, bool):
        raise TypeError(f"{what} must be an integer, not a bool")
    try:
        return operator.index(value)
    except TypeError:
        raise TypeError(f"{what} must be an integer, not {type(value).__name__}") from None


def _entry(value, option: str) -> int:
    entry = _integer(value, f"{option} entry")
    if not 0 <= entry < _ENTRIES:
        raise ValueError(f"{option}: entry {entry} is out of range 0..255")
    return entry


def _entries(value, option: str):
    """The entries of a range string or an iterable of entries, in the order given."""
    if isinstance(value, str):
        for first, last in _vendrix._parse_entry_ranges(value, option):
            yield from range(first, last + 1)
        return
    if isinstance(value, (bytes, bytearray)):
        raise TypeError(f"{option} must be a range string such as '0-15,255' or an iterable of entries, not bytes")
    try:
        items = iter(value)
    except TypeError:
        raise TypeError(
            f"{option} must be a range string such as '0-15,255' or an iterable of entries, not {type(value).__name__}"
        ) from None
    for item in items:
        yield _entry(item, option)


def _marks(fixed, unusable, transparent):
    """The mark of every entry, refused as vendrix-reduce refuses its --fixed and --unusable."""
    marks = bytearray(_ENTRIES)
    given = [False] * _ENTRIES
    for option, mark, value in (("fixed", _FIXED, fixed), ("unusable", _UNUSABLE, unusable)):
        if value is None:
            continue
        for entry in _entries(value, option):
            if given[entry]:
                other = "" if marks[entry] == mark else " by the other option"
                raise Error(f"{option}: entry {entry} is already marked{other}")
            given[entry] = True
            marks[entry] = mark
    usable = [entry for entry in range(_ENTRIES) if marks[entry] != _UNUSABLE]
    if not usable:
        raise Error('every entry is marked "Don\'t Use": no entry is left for any pixel')
    if usable == [transparent]:
        # The run keeps the transparent entry for transparent pixels only: the opaque ones would
        # have no entry and take the transparent one.
        raise Error(
            f'every entry but the transparent entry {transparent} is marked "Don\'t Use": '
            "no entry is left for the opaque pixels"
        )
    return marks


def _colors(palette) -> np.ndarray:
    """Up to 256 colors as a uint8 array (256, 3), entries past them black."""
    colors = np.zeros((_ENTRIES, 3), dtype=np.uint8)
    if isinstance(palette, np.ndarray):
        if palette.ndim != 2 or palette.shape[1] != 3:
            raise ValueError(f"a palette array must have the shape (N, 3), not {palette.shape}")
        if palette.shape[0] > _ENTRIES:
            raise ValueError(f"a palette has at most 256 colors, not {palette.shape[0]}")
        if palette.dtype.kind not in "ui":
            raise TypeError(f"a palette array must hold integers, not {palette.dtype}")
        if palette.size and (palette.min() < 0 or palette.max() > 255):
            bad = palette[(palette < 0) | (palette > 255)][0]
            raise ValueError(f"a color component must be 0..255, not {bad}")
        colors[: palette.shape[0]] = palette
        return colors
    try:
        items = list(palette)
    except TypeError:
        raise TypeError(
            f"a palette is a path, (r, g, b) triples or a numpy array (N, 3), not {type(palette).__name__}"
        ) from None
    if len(items) > _ENTRIES:
        raise ValueError(f"a palette has at most 256 colors, not {len(items)}")
    for index, color in enumerate(items):
        try:
            components = tuple(color)
        except TypeError:
            raise TypeError(f"palette color {index} must be an (r, g, b) triple, not {type(color).__name__}") from None
        if len(components) != 3:
            raise ValueError(f"palette color {index} must be an (r, g, b) triple, not {len(components)} values")
        for channel, component in enumerate(components):
            value = _integer(component, f"palette color {index}")
            if not 0 <= value <= 255:
                raise ValueError(f"palette color {index}: component {value} is out of range 0..255")
            colors[index, channel] = value
    return colors


def _format_code(name, formats: dict, what: str) -> int:
    if not isinstance(name, str):
        raise TypeError(f"the {what} must be a str, not {type(name).__name__}")
    code = formats.get(name.lower())
    if code is None:
        raise ValueError(f"unknown {what} {name!r}: use one of {', '.join(formats)}")
    return code
