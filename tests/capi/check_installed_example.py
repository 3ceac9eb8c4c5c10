#!/usr/bin/python3
"""Installs the components libvendrix1 and libvendrix-dev with cmake --install into a temporary
prefix and checks what each holds; moves the tree elsewhere, and there builds the installed example
(and a C++ file that includes the header) with cc and pkg-config; runs the example and compares its
results, palette and stats with what vendrix-reduce writes and prints for the same sources.

Usage: check_installed_example.py BUILD_FOLDER VENDRIX_REDUCE DATA_FOLDER PROJECT_VERSION
"""
import os
import random
import re
import shlex
import shutil
import subprocess
import sys
import tempfile

from PIL import Image

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
    return condition


def run(command, env=None, cwd=None):
    return subprocess.run(command, capture_output=True, text=True, env=env, cwd=cwd, stdin=subprocess.DEVNULL)


def must(result, what):
    if result.returncode != 0:
        sys.exit(f"{what} failed (exit {result.returncode}):\n{result.stdout}{result.stderr}")
    return result


def tool(name, package):
    path = shutil.which(name)
    if path is None:
        sys.exit(f"check_installed_example.py: {name} is missing (Debian {package}; scripts/install-deps installs it)")
    return path


def cached(build, name):
    with open(os.path.join(build, "CMakeCache.txt"), encoding="utf-8") as file:
        for line in file:
            if line.startswith(name + ":"):
                return line.split("=", 1)[1].strip()
    sys.exit(f"{name} is not in {build}/CMakeCache.txt")


def files_under(prefix):
    return {os.path.relpath(os.path.join(folder, name), prefix)
            for folder, folders, names in os.walk(prefix) for name in names + [f for f in folders
                                                                           if os.path.islink(os.path.join(folder, f))]}


def write_tilesets(folder):
    """Two generated tilesets with many colors, one of them with alpha, as PNG and BMP."""
    rng = random.Random(25)
    paths = []
    for name, mode, size in (("grass.png", "RGB", (64, 48)), ("sprites.png", "RGBA", (40, 40)),
                             ("walls.bmp", "RGB", (48, 32))):
        image = Image.new(mode, size)
        pixels = []
        for y in range(size[1]):
            for x in range(size[0]):
                tile = (y // 8) * 8 + x // 8
                shade = (x % 8) * 11 + (y % 8) * 7 + rng.randrange(-3, 4)
                color = [max(0, min(255, (tile * k) % 170 + shade)) for k in (37, 59, 83)]
                if mode == "RGBA":
                    color.append((0, 90, 255)[tile % 3])
                pixels.append(tuple(color))
        image.putdata(pixels)
        path = os.path.join(folder, name)
        image.save(path)
        paths.append(path)
    return paths


def readme_program(source):
    """The C program of README.md's section "Use it from C"."""
    with open(os.path.join(source, "README.md"), encoding="utf-8") as file:
        text = file.read()
    match = re.search(r"^## Use it from C\n.*?^```c\n(.*?)^```", text, re.M | re.S)
    if match is None:
        sys.exit("README.md has no C program under '## Use it from C'")
    return match.group(1)


def same_bytes(first, second):
    with open(first, "rb") as a, open(second, "rb") as b:
        return a.read() == b.read()


def check_components(build, prefix, libdir, version):
    """The library alone, then the development files, each component with exactly its files."""
    runtime = {f"{libdir}/libvendrix.so.{version}", f"{libdir}/libvendrix.so.1"}
    development = {f"{libdir}/libvendrix.so", f"{libdir}/pkgconfig/vendrix.pc", "include/vendrix/vendrix.h",
                   "share/doc/libvendrix-dev/examples/reduce_tilesets.c"}
    must(run(["cmake", "--install", build, "--prefix", prefix, "--component", "libvendrix1"]), "cmake --install libvendrix1")
    installed = files_under(prefix)
    check(installed == runtime, f"libvendrix1 installs {sorted(installed)}, not {sorted(runtime)}")
    must(run(["cmake", "--install", build, "--prefix", prefix, "--component", "libvendrix-dev"]),
         "cmake --install libvendrix-dev")
    installed = files_under(prefix) - runtime
    check(installed == development, f"libvendrix-dev installs {sorted(installed)}, not {sorted(development)}")
    check(os.readlink(os.path.join(prefix, libdir, "libvendrix.so")) == "libvendrix.so.1",
          "libvendrix.so does not link to libvendrix.so.1")
    check(os.readlink(os.path.join(prefix, libdir, "libvendrix.so.1")) == f"libvendrix.so.{version}",
          f"libvendrix.so.1 does not link to libvendrix.so.{version}")


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__.strip().splitlines()[-1])
    build, reducer, source_folder, version = sys.argv[1:]
    data = os.path.join(source_folder, "tests", "data")
    libdir = cached(build, "CMAKE_INSTALL_LIBDIR")
    pkg_config = tool("pkg-config", "pkg-config")
    cc = tool("cc", "build-essential")
    cxx = tool("c++", "build-essential")
    with tempfile.TemporaryDirectory(prefix="vendrix-capi-") as work:
        check_components(build, os.path.join(work, "installed"), libdir, version)
        # The tree works wherever it is: vendrix.pc finds the prefix from its own place.
        prefix = os.path.join(work, "moved", "elsewhere")
        os.makedirs(os.path.dirname(prefix))
        os.rename(os.path.join(work, "installed"), prefix)

        env = dict(os.environ, PKG_CONFIG_PATH=os.path.join(prefix, libdir, "pkgconfig"))
        flags = {}
        for option in ("--modversion", "--cflags", "--libs", "--variable=libdir"):
            flags[option] = must(run([pkg_config, option, "vendrix"], env), f"pkg-config {option} vendrix").stdout.split()
        check(flags["--modversion"] == [version], f"pkg-config --modversion: {flags['--modversion']}")
        cflags = [os.path.realpath(f[2:]) for f in flags["--cflags"] if f.startswith("-I")]
        check(cflags == [os.path.join(prefix, "include")], f"pkg-config --cflags: {flags['--cflags']}")
        libs = [f if not f.startswith("-L") else "-L" + os.path.realpath(f[2:]) for f in flags["--libs"]]
        check(libs == [f"-L{os.path.join(prefix, libdir)}", "-lvendrix"], f"pkg-config --libs: {flags['--libs']}")
        installed_libdir = flags["--variable=libdir"][0]

        example = os.path.join(work, "reduce_tilesets")
        source = os.path.join(prefix, "share/doc/libvendrix-dev/examples/reduce_tilesets.c")
        must(run([cc, "-std=c99", "-Wall", "-Wextra", "-Wpedantic", "-Werror", source, *flags["--cflags"], "-o", example,
                  *flags["--libs"], f"-Wl,-rpath,{installed_libdir}"]), "cc reduce_tilesets.c")
        needed = run(["readelf", "-d", example]).stdout
        check("[libvendrix.so.1]" in needed, "the example does not need libvendrix.so.1")
        loaded = must(run(["ldd", example]), "ldd").stdout
        match = re.search(r"libvendrix\.so\.1 => (\S+)", loaded)
        check(match and os.path.realpath(match.group(1)) == os.path.join(prefix, libdir, f"libvendrix.so.{version}"),
              f"the example loads {match.group(1) if match else None}, not the installed library")
        # The header is C++ too.
        program = os.path.join(work, "from_cxx.cpp")
        with open(program, "w", encoding="utf-8") as file:
            file.write("#include <cstdlib>\n#include <vendrix/vendrix.h>\n"
                       "int main() { vendrix_request* r = nullptr; int s = vendrix_request_new(&r);"
                       " vendrix_request_free(r); return s == VENDRIX_OK ? EXIT_SUCCESS : EXIT_FAILURE; }\n")
        must(run([cxx, "-std=c++20", "-Wall", "-Wextra", "-Werror", program, *flags["--cflags"], "-o", program + ".out",
                  *flags["--libs"], f"-Wl,-rpath,{installed_libdir}"]), "c++ from_cxx.cpp")
        must(run([program + ".out"]), "the C++ program")

        tilesets = write_tilesets(work)

        # The README's program, as its reader builds it, gives what vendrix-reduce --fixed 0-15 gives.
        readme = os.path.join(work, "reduce.c")
        with open(readme, "w", encoding="utf-8") as file:
            file.write(readme_program(source_folder))
        must(run([cc, "-std=c99", "-Wall", "-Wextra", "-Wpedantic", "-Werror", readme, *flags["--cflags"], "-o",
                  readme[:-2], *flags["--libs"], f"-Wl,-rpath,{installed_libdir}"]), "cc README.md's reduce.c")
        for tileset in tilesets[:2]:
            mine, theirs = os.path.join(work, "mine.png"), os.path.join(work, "theirs.png")
            ours = run([readme[:-2], tileset, mine])
            check(ours.returncode == 0 and ours.stderr == "", f"README.md's program on {tileset}: {ours.stderr}")
            must(run([reducer, "-q", "--fixed", "0-15", tileset, theirs]), "vendrix-reduce --fixed 0-15")
            check(ours.returncode == 0 and same_bytes(mine, theirs),
                  f"README.md's program on {tileset} does not write what vendrix-reduce writes")
        failing = run([readme[:-2], os.path.join(work, "missing.png"), os.path.join(work, "out.png")])
        check(failing.returncode == 1 and failing.stderr.startswith(f"reduce: {work}/missing.png: "),
              f"README.md's program on a missing file: exit {failing.returncode}, {failing.stderr!r}")
        fixtures = [os.path.join(data, "reduce", name) for name in ("four.pcx", "black-red-green.bmp")]
        start = os.path.join(data, "palettes", "sixteen_crlf.pal")
        runs = (("three tilesets", [], tilesets, "palette.gpl"),
                ("five tilesets, fixed colors from a palette", ["--palette", start, "--fixed", "0-15"],
                 tilesets + fixtures, "palette.pal"),
                ("one tileset", ["--fixed", "3,7"], tilesets[1:2], "palette.png"))
        for what, options, sources, palette in runs:
            mine, theirs = os.path.join(work, "mine"), os.path.join(work, "theirs")
            os.mkdir(mine)
            os.mkdir(theirs)
            ours = run([example, *options, os.path.join(mine, palette), mine, *sources])
            if check(ours.returncode == 0, f"{what}: the example failed: {ours.stderr}"):
                check(ours.stderr.endswith("100%\n"), f"{what}: the example showed no progress: {ours.stderr!r}")
            reference = run([reducer, "-q", "--stats", *options, "--save-palette", os.path.join(theirs, palette),
                             "--format", "png", "-o", theirs, *sources])
            check(reference.returncode == 0, f"{what}: vendrix-reduce failed: {reference.stderr}")
            check(ours.stdout == reference.stdout,
                  f"{what}: the example printed\n{ours.stdout}\nvendrix-reduce --stats printed\n{reference.stdout}")
            names = sorted(os.listdir(theirs))
            check(sorted(os.listdir(mine)) == names, f"{what}: {sorted(os.listdir(mine))} written, not {names}")
            for name in names:
                check(same_bytes(os.path.join(mine, name), os.path.join(theirs, name)),
                      f"{what}: {name} differs from what vendrix-reduce wrote")
            shutil.rmtree(mine)
            shutil.rmtree(theirs)
        print("pkg-config:", shlex.join(flags["--cflags"] + flags["--libs"]))

    for failure in failures:
        print("FAIL:", failure)
    if failures:
        sys.exit(1)
    print("the installed library and example work from a moved prefix and give vendrix-reduce's bytes")


if __name__ == "__main__":
    main()
