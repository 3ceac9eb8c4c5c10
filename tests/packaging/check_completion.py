#!/usr/bin/python3
"""Runs the bash completion of vendrix-reduce as bash-completion would, on a table of command
lines, and checks its two lists against the program: the options are those that --help lists,
and the formats of --palette-format are those that --help names and the program takes.

Usage: check_completion.py COMPLETION_FILE VENDRIX_REDUCE
"""
import os
import re
import subprocess
import sys
import tempfile

BASH_COMPLETION = "/usr/share/bash-completion/bash_completion"

# Asks the completion function for the words of one command line, the cursor at its end.
DRIVER = r"""
source "$1" || exit 3
source "$2" || exit 3
COMP_LINE=$3
shift 3
COMP_WORDS=("$@")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMP_POINT=${#COMP_LINE}
_vendrix_reduce vendrix-reduce "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}"
"""

failures = []


def check(condition, message):
    if not condition:
        failures.append(message)


def complete(completion, words, folder):
    # The line as typed: bash splits "--option=value" into three words.
    line = " ".join(words).replace(" = ", "=")
    result = subprocess.run(["bash", "-c", DRIVER, "driver", BASH_COMPLETION, completion, line, *words],
                            capture_output=True, text=True, cwd=folder, stdin=subprocess.DEVNULL)
    if result.returncode != 0 or result.stderr:
        sys.exit(f"completing {words}: exit {result.returncode}: {result.stderr}")
    return set(filter(None, result.stdout.split("\n")))


def help_options(help_text):
    """Every option of the help's option lines: the first column, before the description."""
    options = set()
    for line in help_text.splitlines():
        if re.match(r"\s+-", line):
            options.update(re.findall(r"(?<![\w-])--?[a-z][a-z-]*", re.split(r"\s{2,}", line.strip())[0]))
    return options


def help_formats(help_text):
    """The format names in the help's paragraph of --palette-format, up to its " for"."""
    paragraph = help_text.split("--palette-format FORMAT", 1)[1].split(" for", 1)[0]
    return set(re.findall(r"[a-z]+", paragraph)) - {"or"}


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip().splitlines()[-1])
    completion, program = sys.argv[1:]
    if not os.path.exists(BASH_COMPLETION):
        sys.exit(f"check_completion.py: {BASH_COMPLETION} is missing (Debian bash-completion; "
                 "scripts/install-deps installs it)")
    help_text = subprocess.run([program, "--help"], capture_output=True, text=True, check=True).stdout
    options = help_options(help_text)
    check(len(options) >= 12, f"too few options found in --help: {sorted(options)}")

    with tempfile.TemporaryDirectory(prefix="vendrix-completion-") as folder:
        for name in ("tiles.png", "start.gpl", "notes.txt"):
            open(os.path.join(folder, name), "w").close()
        os.mkdir(os.path.join(folder, "art"))
        everything = {"tiles.png", "start.gpl", "notes.txt", "art"}

        formats = complete(completion, ["vendrix-reduce", "--palette-format", ""], folder)
        check(help_formats(help_text) <= formats, f"formats {sorted(formats)} lack some of --help's")
        for name in sorted(formats):
            # The format is taken: the run goes on to the missing source (1), not a usage error (2).
            run = subprocess.run([program, "--palette-format", name, "--save-palette", "out.pal", "missing.bmp",
                                  "out.bmp"], capture_output=True, text=True, cwd=folder, stdin=subprocess.DEVNULL)
            check(run.returncode == 1, f"--palette-format {name}: exit {run.returncode}: {run.stderr.strip()}")

        cases = [
            (["--"], {o for o in options if o.startswith("--")}),
            (["-"], options),
            (["--pal"], {"--palette", "--palette-format", "--palette-size"}),
            (["--palette-format", "p"], {"pcx", "png", "paintnet"}),
            (["--palette-format", "=", "p"], {"pcx", "png", "paintnet"}),
            (["--format", "p"], {"pcx", "png"}),
            (["-o", ""], {"art"}),
            (["--fixed", ""], set()),
            (["--unusable", "1"], set()),
            (["--transparent", ""], set()),
            (["--color-depth", "1"], {"15", "12"}),
            (["--tile-palettes", ""], set()),
            (["--palette", ""], everything),
            (["--save-palette", "st"], {"start.gpl"}),
            ([""], everything),
            (["tiles.png", "t"], {"tiles.png"}),
            (["-q", "tiles.png", "a"], {"art"}),
        ]
        for words, expected in cases:
            got = complete(completion, ["vendrix-reduce", *words], folder)
            check(got == expected, f"completing {words}: {sorted(got)}, expected {sorted(expected)}")
        check(sorted(os.listdir(folder)) == sorted(everything), "the runs left files behind")
    for failure in failures:
        print("FAIL:", failure)
    if failures:
        sys.exit(1)
    print(f"completion checked: {len(options)} options, {len(formats)} formats")


if __name__ == "__main__":
    main()
