#!/usr/bin/python3
"""Installs the Python module with cmake --install (its component alone) into a temporary prefix,
checks the files it wrote, and runs the module's tests against that tree.

Usage: run_installed.py CMAKE BUILD_FOLDER PACKAGE_FOLDER -- PYTEST_COMMAND...
PACKAGE_FOLDER is where the package goes, relative to the prefix (lib/python3/dist-packages).
"""
import os
import pathlib
import subprocess
import sys
import sysconfig
import tempfile


def main():
    separator = sys.argv.index("--")
    cmake, build, package_folder = sys.argv[1:separator]
    pytest_command = sys.argv[separator + 1 :]
    with tempfile.TemporaryDirectory() as prefix:
        subprocess.run(
            [cmake, "--install", build, "--prefix", prefix, "--component", "python3-vendrix"],
            check=True,
            stdout=subprocess.DEVNULL,
        )
        site = pathlib.Path(prefix) / package_folder
        written = {str(path.relative_to(prefix)) for path in pathlib.Path(prefix).rglob("*") if path.is_file()}
        expected = {
            f"{package_folder}/vendrix/{name}"
            for name in ("__init__.py", "__init__.pyi", "_vendrix.pyi", "py.typed",
                         "_vendrix" + sysconfig.get_config_var("EXT_SUFFIX"))
        }
        if written != expected:
            sys.exit(f"run_installed.py: the installed files are {sorted(written)}, not {sorted(expected)}")
        environment = dict(os.environ, PYTHONPATH=str(site), VENDRIX_MODULE_DIR=str(site))
        return subprocess.run(pytest_command, env=environment).returncode


if __name__ == "__main__":
    sys.exit(main())
