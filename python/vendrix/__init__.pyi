# Type hints of the vendrix package.
import os
from typing import Callable, Iterable, Literal, Sequence, TypedDict, Union

import numpy as np
import numpy.typing as npt
from PIL.Image import Image

Path = Union[str, bytes, os.PathLike[str], os.PathLike[bytes]]
ImageInput = Union[Path, Image, npt.NDArray[np.uint8]]
PaletteInput = Union[Path, Sequence[Sequence[int]], npt.NDArray[np.integer]]
Entries = Union[str, Iterable[int]]
Progress = Callable[[float], object]
ImageFormat = Literal["bmp", "pcx", "png"]
PaletteFormat = Literal["jasc", "riff", "act", "bmp", "pcx", "png", "gpl", "hex", "txt", "paintnet"]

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

class Error(Exception):
    file: str | None
    debug: str | None

class Cancelled(Error): ...
class TransparencyWarning(UserWarning): ...

class Stats(TypedDict):
    psnr: float
    mean_error: float
    max_error: float
    entries_used: int

class Result:
    @property
    def indices(self) -> npt.NDArray[np.uint8]: ...
    @property
    def palette(self) -> npt.NDArray[np.uint8]: ...
    @property
    def transparent(self) -> int | None: ...
    @property
    def width(self) -> int: ...
    @property
    def height(self) -> int: ...
    @property
    def stats(self) -> Stats: ...
    def to_pil(self) -> Image: ...
    def save(self, path: Path, format: ImageFormat | str | None = None, *, png_compression: int = 6) -> None: ...

def reduce(
    image: ImageInput,
    *,
    palette: PaletteInput | None = None,
    fixed: Entries | None = None,
    unusable: Entries | None = None,
    transparent: int | None = None,
    refine: bool = False,
    dither: Literal["none", "fs", "ordered"] = "none",
    dither_level: int = 100,
    dither_matrix: Literal[2, 4, 8] = 8,
    color_space: Literal["rgb", "oklab"] = "rgb",
    progress: Progress | None = None,
    tile_palettes: int | None = None,
    palette_size: int = 16,
    tile_size: tuple[int, int] = (8, 8),
    color_depth: Literal[15, 12, 9, 6] | None = None,
    strict: bool = False,
) -> Result: ...
def reduce_many(
    images: Iterable[ImageInput],
    *,
    palette: PaletteInput | None = None,
    fixed: Entries | None = None,
    unusable: Entries | None = None,
    transparent: int | None = None,
    refine: bool = False,
    dither: Literal["none", "fs", "ordered"] = "none",
    dither_level: int = 100,
    dither_matrix: Literal[2, 4, 8] = 8,
    color_space: Literal["rgb", "oklab"] = "rgb",
    progress: Progress | None = None,
    tile_palettes: int | None = None,
    palette_size: int = 16,
    tile_size: tuple[int, int] = (8, 8),
    color_depth: Literal[15, 12, 9, 6] | None = None,
    strict: bool = False,
) -> list[Result]: ...
def load_palette(path: Path) -> npt.NDArray[np.uint8]: ...
def save_palette(
    palette: Sequence[Sequence[int]] | npt.NDArray[np.integer],
    path: Path,
    format: PaletteFormat | str | None = None,
) -> None: ...
