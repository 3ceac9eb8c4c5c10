#!/usr/bin/env python3
"""Traces one vendrix-reduce run with strace and checks how it saves its image and palette:
each is created under a new temporary name with O_CREAT|O_EXCL|O_NOFOLLOW, synced (fdatasync or
fsync) before it is renamed over its target, and the folder is synced after the rename; both are
synced before either is renamed.
Usage: check_save_syscalls.py VENDRIX_REDUCE SOURCE_IMAGE. Fails when strace is missing."""
import os
import re
import shutil
import subprocess
import sys
import tempfile

CALL = re.compile(r'^(?:\[pid\s+\d+\]\s+|\d+\s+)?(\w+)\((.*)\)\s+=\s+(-?\d+)')


def trace(program, source, folder):
    strace = shutil.which("strace")
    if strace is None:
        sys.exit("check_save_syscalls: strace is missing (scripts/install-deps installs it)")
    log = os.path.join(folder, "strace.log")
    image = os.path.join(folder, "out.bmp")
    palette = os.path.join(folder, "final.pal")
    with open(image, "wb") as earlier:
        earlier.write(b"earlier file")
    run = subprocess.run([strace, "-f", "-o", log, "-e", "trace=openat,fsync,fdatasync,rename,renameat,renameat2",
                          program, "-q", source, image, "--save-palette", palette],
                         capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit("check_save_syscalls: the traced run failed (%d): %s" % (run.returncode, run.stderr))
    calls = []
    with open(log) as lines:
        for line in lines:
            match = CALL.match(line)
            if match:
                calls.append((match.group(1), match.group(2), int(match.group(3))))
    return calls, [image, palette]


def first(calls, start, test):
    for index in range(start, len(calls)):
        if test(calls[index]):
            return index
    return None


def check(calls, targets, folder):
    problems = []
    syncs, renames = [], []
    for target in targets:
        quoted = '"%s"' % target
        temporary = re.compile(r'"(%s\.tmp-[^"]+)"' % re.escape(target))
        opened = first(calls, 0, lambda c: c[0] == "openat" and temporary.search(c[1]) and c[2] >= 0)
        if opened is None:
            problems.append("%s: no temporary file was created" % target)
            continue
        name, arguments, fd = calls[opened]
        flags = set(re.findall(r"O_[A-Z]+", arguments))
        for flag in ("O_WRONLY", "O_CREAT", "O_EXCL", "O_NOFOLLOW"):
            if flag not in flags:
                problems.append("%s: the temporary file was opened without %s: %s(%s)" % (target, flag, name, arguments))
        path = temporary.search(arguments).group(1)
        synced = first(calls, opened + 1, lambda c: c[0] in ("fdatasync", "fsync") and c[1] == str(fd))
        renamed = first(calls, opened + 1,
                        lambda c: c[0].startswith("rename") and '"%s"' % path in c[1] and c[1].endswith(quoted))
        if synced is None or calls[synced][2] != 0:
            problems.append("%s: the temporary file (fd %d) was never synced" % (target, fd))
        if renamed is None or calls[renamed][2] != 0:
            problems.append("%s: the temporary file was never renamed over it" % target)
        if synced is not None and renamed is not None and synced > renamed:
            problems.append("%s: the file was synced after its rename" % target)
        if renamed is not None:
            folderOpened = first(calls, renamed + 1, lambda c: c[0] == "openat" and c[1].startswith('AT_FDCWD, "%s"' % folder)
                                 and "O_DIRECTORY" in c[1] and c[2] >= 0)
            folderSynced = folderOpened is not None and first(
                calls, folderOpened + 1, lambda c: c[0] == "fsync" and c[1] == str(calls[folderOpened][2]) and c[2] == 0)
            if not folderSynced:
                problems.append("%s: the folder was not synced after the rename" % target)
        for call in calls:
            if call[0] == "openat" and call[1].startswith("AT_FDCWD, " + quoted + ",") and "O_WRONLY" in call[1]:
                problems.append("%s: the target itself was opened for writing" % target)
        syncs.append(synced)
        renames.append(renamed)
    return problems, syncs, renames


def main():
    program, source = sys.argv[1], sys.argv[2]
    with tempfile.TemporaryDirectory(prefix="vendrix-strace-") as folder:
        folder = os.path.realpath(folder)
        calls, targets = trace(program, source, folder)
        problems, syncs, renames = check(calls, targets, folder)
    if None not in syncs and None not in renames and max(syncs) > min(renames):
        problems.append("a file was renamed into place before the other was synced")
    for problem in problems:
        print("check_save_syscalls: " + problem)
    if not problems:
        print("check_save_syscalls: both files created exclusively and synced, then renamed, folder synced")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
