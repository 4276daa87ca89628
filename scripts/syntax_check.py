#!/usr/bin/env python3
"""Compiles every source of a compile_commands.json for syntax only, in parallel.

Usage: syntax_check.py <compile_commands.json> [jobs]
Only the tree's own files are checked, not those generated into the build
folder; TALVO_SYNTAX_ONLY=<text> keeps the files whose path contains it. Prints each failing file with
the start of its diagnostics and exits 1 when any file fails.
"""
import concurrent.futures
import json
import os
import pathlib
import shlex
import subprocess
import sys


def syntax_only(entry):
    args = entry.get("arguments") or shlex.split(entry["command"])
    out = []
    skip = False
    for a in args:
        if skip:
            skip = False
            continue
        if a == "-o":
            skip = True
            continue
        out.append(a)
    # ccache in front of the compiler only slows a run that writes nothing.
    while out and pathlib.Path(out[0]).name in ("ccache", "cmake") or (out and out[0] in ("-E", "env")):
        if pathlib.Path(out[0]).name == "cmake":
            out = out[2:]
            while out and "=" in out[0]:
                out = out[1:]
        else:
            out = out[1:]
    out.append("-fsyntax-only")
    run = subprocess.run(out, cwd=entry["directory"], capture_output=True, text=True)
    return entry["file"], run.returncode, run.stderr


def main() -> int:
    db = pathlib.Path(sys.argv[1]).resolve()
    jobs = int(sys.argv[2]) if len(sys.argv) > 2 else os.cpu_count()
    build = db.parent
    source = pathlib.Path(__file__).resolve().parent.parent

    def ours(file):
        path = pathlib.Path(file).resolve()
        return (path.suffix in (".c", ".cpp") and path.is_relative_to(source)
                and not path.is_relative_to(build))

    entries = [e for e in json.loads(db.read_text()) if ours(e["file"])]
    only = os.environ.get("TALVO_SYNTAX_ONLY")
    if only:
        entries = [e for e in entries if only in e["file"]]
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(jobs) as pool:
        for file, code, err in pool.map(syntax_only, entries):
            if code != 0:
                failed += 1
                print(f"FAILED {file}")
                print("\n".join(err.splitlines()[:30]))
    print(f"syntax: {len(entries) - failed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
