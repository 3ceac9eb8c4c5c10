"""The package as a user finds it: where it was loaded from, its names, documentation and hints."""
import os
import pathlib
import shutil

from PIL import Image

import vendrix

PUBLIC = ["Cancelled", "Error", "Result", "TransparencyWarning", "load_palette", "reduce", "reduce_many",
          "save_palette"]


def test_the_package_comes_from_the_folder_asked_for():
    # Set when the tests run against an installed tree: the build tree must not stand in for it.
    expected = os.environ.get("VENDRIX_MODULE_DIR")
    if expected:
        assert pathlib.Path(vendrix.__file__).resolve().parent == pathlib.Path(expected).resolve() / "vendrix"


def test_every_public_name_is_documented_and_hinted():
    assert sorted(vendrix.__all__) == PUBLIC
    folder = pathlib.Path(vendrix.__file__).parent
    hints = (folder / "__init__.pyi").read_text()
    assert (folder / "py.typed").exists()
    for name in PUBLIC:
        assert getattr(vendrix, name).__doc__, name
        assert f"def {name}(" in hints or f"class {name}(" in hints or f"class {name}:" in hints, name
    for name in ("indices", "palette", "stats", "transparent", "to_pil", "save"):
        assert getattr(vendrix.Result, name).__doc__, name


def test_errors_are_exceptions_and_cancelling_is_an_error():
    assert issubclass(vendrix.Error, Exception)
    assert issubclass(vendrix.Cancelled, vendrix.Error)
    assert issubclass(vendrix.TransparencyWarning, UserWarning)
    assert vendrix.Error.__module__ == "vendrix"


def test_the_readme_example_runs(tile_files, tmp_path, monkeypatch):
    readme = (pathlib.Path(__file__).resolve().parents[2] / "README.md").read_text()
    section = readme.split("## Use it from Python", 1)[1]
    example = section.split("```python\n", 1)[1].split("```", 1)[0]
    (tmp_path / "tiles").mkdir()
    (tmp_path / "out").mkdir()
    for path in tile_files:
        shutil.copyfile(path, tmp_path / "tiles" / path.name)
    monkeypatch.chdir(tmp_path)
    exec(compile(example, "README.md", "exec"), {})
    written = sorted(p.name for p in (tmp_path / "out").iterdir())
    assert written == sorted([p.name for p in tile_files] + ["game.pal"])
    palette = vendrix.load_palette(tmp_path / "out" / "game.pal")
    with Image.open(tmp_path / "out" / tile_files[0].name) as first:
        assert first.mode == "P" and first.info["transparency"] == 0
        assert first.getpalette() == palette.flatten().tolist()
