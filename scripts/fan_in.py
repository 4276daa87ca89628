#!/usr/bin/env python3
"""How many objects a change to one header recompiles.

    scripts/fan_in.py <build-dir> [header ...]

For each header (paths relative to the source tree; the model headers when
none are given) the header's modification time is set to now, `ninja -n`
lists what it would run, and the time is put back, whatever happened. Only
compile steps count; objects already out of date before the touch are left
out. Needs a tree that was built once: ninja finds the headers in its deps
log. Counts are of files only in a build that compiles each file alone
(TALVO_UNITY off, the default); in a batched build they are batches.
"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

DEFAULT_HEADERS = [
    "client/client_state.hpp",
    "client/world/vector_world.hpp",
    "client/chat/chat_deck.hpp",
    "client/sheet/operator_sheet.hpp",
    "ui/shell/client_app.hpp",
]

# Ninja's description of a compile step: "[3/9] Building CXX object <path>.o".
COMPILE_LINE = re.compile(r"Building (?:CXX|C) object (\S+)")


def objects_to_compile(build_dir: Path) -> set[str]:
    # A dry run cannot tell that CMake's glob check changed nothing, so with
    # build.ninja itself it stops at "Re-running CMake" and lists no more. A
    # copy of the manifest under another name has no edge that rebuilds it;
    # it still reads the build's .ninja_log and .ninja_deps. -k 0: every
    # dirty edge is listed.
    with tempfile.TemporaryDirectory() as tmp:
        manifest = Path(tmp) / "fan_in.ninja"
        shutil.copyfile(build_dir / "build.ninja", manifest)
        run = subprocess.run(
            ["ninja", "-f", str(manifest), "-n", "-k", "0"],
            cwd=build_dir,
            capture_output=True,
            text=True,
        )
    if run.returncode != 0 or "Re-running CMake" in run.stdout:
        sys.stderr.write(run.stdout + run.stderr)
        raise SystemExit(f"ninja -n failed in {build_dir}")
    return {m.group(1) for m in COMPILE_LINE.finditer(run.stdout)}


def touched_objects(build_dir: Path, header: Path) -> set[str]:
    before = header.stat()
    try:
        now = time.time_ns()
        # Later than every output, even one written in this very second.
        os.utime(header, ns=(now, max(now, before.st_mtime_ns) + 1_000_000_000))
        return objects_to_compile(build_dir)
    finally:
        os.utime(header, ns=(before.st_atime_ns, before.st_mtime_ns))


def source_dir_of(build_dir: Path) -> Path:
    # The tree the build was configured from, which need not be this
    # script's own checkout.
    for line in (build_dir / "CMakeCache.txt").read_text().splitlines():
        if line.startswith("CMAKE_HOME_DIRECTORY:"):
            return Path(line.split("=", 1)[1])
    return Path(__file__).resolve().parent.parent


def main(argv: list[str]) -> int:
    if len(argv) < 2 or argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if len(argv) >= 2 else 2
    build_dir = Path(argv[1]).resolve()
    if not (build_dir / ".ninja_deps").is_file():
        print(f"{build_dir}: no .ninja_deps; build the tree once first", file=sys.stderr)
        return 2
    source_dir = source_dir_of(build_dir)
    headers = argv[2:] or DEFAULT_HEADERS

    stale = objects_to_compile(build_dir)
    if stale:
        print(f"note: {len(stale)} objects are out of date already; they are not counted")

    rows = []
    for name in headers:
        header = (source_dir / name).resolve()
        if not header.is_file():
            print(f"{name}: no such file", file=sys.stderr)
            return 2
        objects = touched_objects(build_dir, header) - stale
        in_tests = sum(1 for o in objects if o.startswith("tests/"))
        rows.append((name, len(objects) - in_tests, in_tests, len(objects)))

    width = max(len("header"), *(len(r[0]) for r in rows))
    print(f"{'header':<{width}}  {'outside tests':>13}  {'in tests':>8}  {'total':>5}")
    for name, outside, in_tests, total in rows:
        print(f"{name:<{width}}  {outside:>13}  {in_tests:>8}  {total:>5}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
