#!/usr/bin/python3
"""Installs the build into a temporary prefix with cmake --install and checks the installed tree:
exactly the expected files (tests/capi checks the C library's further); both programs answer
--help and --version (vendrix without a display) and vendrix refuses a wrong command line once Qt
has taken its options; the desktop entry passes desktop-file-validate; each manual page renders
with man -l and says what the program's --help says; the icons have their sizes and the small ones
are the .ico's images.

Usage: check_install.py BUILD_FOLDER SOURCE_FOLDER PROJECT_VERSION [PYTHON_PACKAGE_FOLDER]
"""
import filecmp
import os
import re
import shutil
import subprocess
import sys
import sysconfig
import tempfile

from PIL import Image

ICON_SIZES = (16, 32, 48, 256)
ICO_SIZES = (16, 32, 48)
MIME_TYPES = {"image/bmp", "image/vnd.zbrush.pcx", "image/x-pcx", "image/png"}
EXPECTED_FILES = {
    "bin/vendrix",
    "bin/vendrix-reduce",
    "share/applications/vendrix.desktop",
    "share/bash-completion/completions/vendrix-reduce",
    "share/man/man1/vendrix.1.gz",
    "share/man/man1/vendrix-reduce.1.gz",
    "include/vendrix/vendrix.h",
    "share/doc/libvendrix-dev/examples/reduce_tilesets.c",
} | {f"share/icons/hicolor/{n}x{n}/apps/vendrix.png" for n in ICON_SIZES}

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def run(command, env=None):
    return subprocess.run(command, capture_output=True, text=True, env=env, stdin=subprocess.DEVNULL)


def tool(name, package):
    path = shutil.which(name)
    if path is None:
        sys.exit(f"check_install.py: {name} is missing (Debian {package}; scripts/install-deps installs it)")
    return path


def without_display():
    env = dict(os.environ)
    for name in ("DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"):
        env.pop(name, None)
    return env


def words(text):
    return text.split()


def check_programs(prefix, version, runtime):
    env = without_display()
    for program, expected in (("vendrix", rf"vendrix {re.escape(version)} \(build \d+\.\d+\.\d+\.\d+\)\n"),
                              ("vendrix-reduce", rf"vendrix-reduce {re.escape(version)}\n")):
        path = os.path.join(prefix, "bin", program)
        check(os.access(path, os.X_OK), f"{path} is not executable")
        result = run([path, "--version"], env)
        check(result.returncode == 0 and re.fullmatch(expected, result.stdout) and result.stderr == "",
              f"{program} --version without a display: exit {result.returncode}, "
              f"out {result.stdout!r}, err {result.stderr!r}")
        result = run([path, "--help"], env)
        check(result.returncode == 0 and result.stdout.startswith(f"Usage: {program} [options] ")
              and result.stderr == "", f"{program} --help without a display: exit {result.returncode}, "
              f"out {result.stdout[:80]!r}, err {result.stderr!r}")
    # The window's usage mistakes are found once Qt has taken its own options. Qt's runtime
    # folder goes to a folder of this test's own, removed with it.
    vendrix = os.path.join(prefix, "bin", "vendrix")
    env["XDG_RUNTIME_DIR"] = runtime
    for arguments, mistake in ((["-platform", "offscreen", "--bogus"], "unknown option '--bogus'"),
                               (["-platform", "offscreen", "a.png", "b.png"],
                                "one FILE at most: 'a.png' and 'b.png' were given")):
        result = run([vendrix, *arguments], env)
        check(result.returncode == 2 and f"vendrix: {mistake}\nTry 'vendrix --help'" in result.stderr
              and result.stdout == "", f"vendrix {' '.join(arguments)}: exit {result.returncode}, "
              f"err {result.stderr!r}")


def check_desktop_entry(prefix):
    path = os.path.join(prefix, "share/applications/vendrix.desktop")
    result = run([tool("desktop-file-validate", "desktop-file-utils"), path])
    check(result.returncode == 0 and result.stdout == "" and result.stderr == "",
          f"desktop-file-validate: exit {result.returncode}: {result.stdout}{result.stderr}")
    with open(path, encoding="utf-8") as file:
        entry = dict(line.rstrip("\n").split("=", 1) for line in file if "=" in line)
    check(entry.get("Exec") == "vendrix %f", f"Exec is {entry.get('Exec')!r}")
    check(entry.get("Icon") == "vendrix", f"Icon is {entry.get('Icon')!r}")
    check(entry.get("Categories") == "Graphics;2DGraphics;RasterGraphics;",
          f"Categories are {entry.get('Categories')!r}")
    mime = set(filter(None, entry.get("MimeType", "").split(";")))
    check(mime == MIME_TYPES, f"MimeType is {mime}")
    for key in ("Name", "GenericName", "Comment"):
        check(entry.get(key), f"the desktop entry has no {key}")


def check_manual_pages(prefix):
    man = tool("man", "man-db")
    env = without_display()
    env["MANWIDTH"] = "200"
    for program in ("vendrix", "vendrix-reduce"):
        page = os.path.join(prefix, f"share/man/man1/{program}.1.gz")
        rendered = run([man, "--warnings", "--nh", "--nj", "-E", "ascii", "-P", "cat", "-l", page], env)
        if not check(rendered.returncode == 0 and rendered.stderr == "",
                     f"man -l {page}: exit {rendered.returncode}: {rendered.stderr}"):
            continue
        text = rendered.stdout
        check(re.search(rf"^NAME\n\s+{re.escape(program)} - \S", text, re.M), f"{program}.1 has no NAME line")
        # The page says what --help says: each usage line ("Usage:" and "or:" lines), then the rest
        # of the help word for word.
        help_text = run([os.path.join(prefix, "bin", program), "--help"], env).stdout
        lines = help_text.split("\n")
        usages = [lines.pop(0)]
        while lines and lines[0].lstrip().startswith("or:"):
            usages.append(lines.pop(0))
        body = "\n".join(lines)
        for usage in usages:
            line = usage.replace("Usage:", "").replace("or:", "")
            check(" ".join(words(line)) in " ".join(words(text)), f"{program}.1 has not the usage line {usage!r}")
        check(" ".join(words(body)) in " ".join(words(text)), f"{program}.1 does not say what --help says")
        version = run([os.path.join(prefix, "bin", program), "--version"], env).stdout.strip()
        check(version in text.splitlines()[-1], f"{program}.1 is not of {version!r}")


def check_icons(prefix, source):
    with Image.open(os.path.join(source, "app/resources/vendrix.ico")) as ico:
        originals = {n: ico.ico.getimage((n, n)).convert("RGBA") for n in ICO_SIZES}
    for n in ICON_SIZES:
        path = os.path.join(prefix, f"share/icons/hicolor/{n}x{n}/apps/vendrix.png")
        with Image.open(path) as icon:
            if not check(icon.format == "PNG" and icon.size == (n, n), f"{path}: {icon.format} {icon.size}"):
                continue
            if n in originals:
                check(icon.convert("RGBA").tobytes() == originals[n].tobytes(),
                      f"{path} is not the {n} pixel image of vendrix.ico")


def python_package_files(folder):
    """The files of the Python package vendrix, installed under folder (relative to the prefix)."""
    names = ["__init__.py", "__init__.pyi", "_vendrix.pyi", "py.typed", "_vendrix" + sysconfig.get_config_var("EXT_SUFFIX")]
    return {f"{folder}/vendrix/{name}" for name in names}


def library_files(build, version):
    """The C library's files, in the library folder the build was configured with."""
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as cache:
        libdir = next(line.split("=", 1)[1].strip() for line in cache if line.startswith("CMAKE_INSTALL_LIBDIR:"))
    return {f"{libdir}/libvendrix.so", f"{libdir}/libvendrix.so.1", f"{libdir}/libvendrix.so.{version}",
            f"{libdir}/pkgconfig/vendrix.pc"}


def main():
    if len(sys.argv) not in (4, 5):
        sys.exit(__doc__.strip().splitlines()[-1])
    build, source, version = sys.argv[1:4]
    expected = EXPECTED_FILES | library_files(build, version)
    if len(sys.argv) == 5:
        expected |= python_package_files(sys.argv[4])
    with tempfile.TemporaryDirectory(prefix="vendrix-install-") as prefix, \
            tempfile.TemporaryDirectory(prefix="vendrix-runtime-") as runtime:
        result = run(["cmake", "--install", build, "--prefix", prefix])
        if result.returncode != 0:
            sys.exit(f"cmake --install failed:\n{result.stdout}{result.stderr}")
        installed = {os.path.relpath(os.path.join(folder, name), prefix)
                     for folder, _, names in os.walk(prefix) for name in names}
        check(installed == expected, f"installed files differ: missing {sorted(expected - installed)}, "
              f"unexpected {sorted(installed - expected)}")
        check_programs(prefix, version, runtime)
        check_desktop_entry(prefix)
        check_manual_pages(prefix)
        check_icons(prefix, source)
        completion = os.path.join(prefix, "share/bash-completion/completions/vendrix-reduce")
        check(filecmp.cmp(completion, os.path.join(source, "packaging/bash-completion/vendrix-reduce"), shallow=False),
              "the installed bash completion differs from packaging/bash-completion/vendrix-reduce")
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        sys.exit(1)
    print(f"installed tree checked: {len(expected)} files")


if __name__ == "__main__":
    main()
