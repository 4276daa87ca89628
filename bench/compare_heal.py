#!/usr/bin/env python3
"""The heal of a 1 GiB install over loopback against `zstd -d | b3sum` over the
same chunk files from disk (decode and hash only: no network, no writes, no
rescans), as MiB of installed game per second.

    compare_heal.py BUILD/bench/bench_heal [--rounds 5]

Prepares the build once (bench_heal --prepare), warms the page cache, then runs
by turns: a fresh heal process (its heal timed inside the process) and the
anchor pipeline (whole pipeline, wall time). Then the warm figure: three heals
in one process (Google Benchmark). Prints min and median of each, and the
ratio of each to the anchor from the same run.
"""
import argparse
import glob
import json
import os
import shlex
import statistics
import subprocess
import time

INSTALL_MIB = 1024.0


def anchor(chunks_dir):
    files = " ".join(shlex.quote(f) for f in sorted(glob.glob(os.path.join(chunks_dir, "*.zst"))))
    t0 = time.perf_counter()
    subprocess.run(f"zstd -d -q -c {files} | b3sum", shell=True, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - t0


def fresh(binary, data):
    out = subprocess.run([binary, f"--fresh={data}"], check=True, capture_output=True, text=True).stdout.split()
    return float(out[0])


def warm(binary, data):
    env = dict(os.environ, TMPDIR=os.path.dirname(data))
    out = subprocess.run([binary, "--benchmark_format=json"], check=True, capture_output=True, text=True,
                         env=env).stdout
    bench = json.loads(out)["benchmarks"][0]
    return bench["MiB/s"]


def line(name, seconds, base=None):
    lo, med = INSTALL_MIB / min(seconds), INSTALL_MIB / statistics.median(seconds)
    text = f"  {name:<30} best {lo:8.1f} MiB/s  median {med:8.1f} MiB/s"
    if base:
        text += f"  anchor/ours best {min(seconds) / min(base):.2f}x  median " \
                f"{statistics.median(seconds) / statistics.median(base):.2f}x slower"
    print(text)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("binary")
    parser.add_argument("--rounds", type=int, default=5)
    args = parser.parse_args()
    data = subprocess.run([args.binary, "--prepare"], check=True, capture_output=True, text=True).stdout.strip()
    chunks = os.path.join(data, "chunks")
    anchor(chunks)  # page cache
    results = {"zstd -d | b3sum (anchor)": [], "heal, fresh process": []}
    for _ in range(args.rounds):
        results["heal, fresh process"].append(fresh(args.binary, data))
        results["zstd -d | b3sum (anchor)"].append(anchor(chunks))
    base = results["zstd -d | b3sum (anchor)"]
    print("heal of a 1 GiB install (64 files, 512 chunks of 2 MiB), 16 workers, loopback")
    line("zstd -d | b3sum (anchor)", base)
    line("heal, fresh process", results["heal, fresh process"], base)
    mib_s = warm(args.binary, data)
    print(f"  {'heal, warm process':<30} {mib_s:8.1f} MiB/s  anchor/ours "
          f"{(INSTALL_MIB / mib_s) / statistics.median(base):.2f}x slower (against the anchor's median)")


if __name__ == "__main__":
    main()
