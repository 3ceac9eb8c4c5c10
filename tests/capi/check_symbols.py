#!/usr/bin/python3
"""Checks what libvendrix exports: its SONAME is libvendrix.so.1 and its file libvendrix.so.VERSION;
every dynamic symbol it defines is a function of vendrix/vendrix.h in the version node VENDRIX_1
(or that node itself), and every function of the header is among them.

Usage: check_symbols.py LIBRARY HEADER PROJECT_VERSION
"""
import os
import re
import shutil
import subprocess
import sys


def tool(name):
    path = shutil.which(name)
    if path is None:
        sys.exit(f"check_symbols.py: {name} is missing (Debian binutils)")
    return path


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__.strip().splitlines()[-1])
    library, header, version = sys.argv[1:]
    failures = []

    if os.path.basename(library) != f"libvendrix.so.{version}":
        failures.append(f"the library's file is {os.path.basename(library)}, not libvendrix.so.{version}")
    dynamic = subprocess.run([tool("readelf"), "-d", library], capture_output=True, text=True, check=True).stdout
    sonames = re.findall(r"\(SONAME\)\s+Library soname: \[([^\]]+)\]", dynamic)
    if sonames != ["libvendrix.so.1"]:
        failures.append(f"SONAME is {sonames}, not libvendrix.so.1")

    with open(header, encoding="utf-8") as file:
        declared = set(re.findall(r"^VENDRIX_API\b[^(]*?\b(vendrix_\w+)\(", file.read(), re.M))
    if len(declared) < 10:
        failures.append(f"found only {sorted(declared)} in {header}")

    listing = subprocess.run([tool("nm"), "-D", "--defined-only", library], capture_output=True, text=True,
                             check=True).stdout
    exported = set()
    for line in listing.splitlines():
        fields = line.split()
        name = fields[-1]
        if name == "VENDRIX_1" and fields[-2] == "A":
            continue
        match = re.fullmatch(r"(vendrix_\w+)@@VENDRIX_1", name)
        if match is None or fields[-2] != "T":
            failures.append(f"exported but no function of the C interface: {line.strip()}")
            continue
        exported.add(match.group(1))
    if declared - exported:
        failures.append(f"declared in the header but not exported: {sorted(declared - exported)}")
    if exported - declared:
        failures.append(f"exported but not declared in the header: {sorted(exported - declared)}")

    for failure in failures:
        print("FAIL:", failure)
    if failures:
        sys.exit(1)
    print(f"libvendrix.so.1 exports the {len(exported)} functions of the header and nothing else")


if __name__ == "__main__":
    main()
