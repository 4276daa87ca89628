#!/usr/bin/env python3
"""Fresh-process figures of the install scan and the chunk check against their
anchors, each measurement in a process of its own, the pair run by turns.

    compare_fresh.py scan  BUILD/bench/bench_install_scan  [--rounds 7]
    compare_fresh.py chunk BUILD/bench/bench_chunk_check   [--rounds 15]

scan:  our scan (whole process: start, manifest, scan, exit) against
       `b3sum --num-threads N` on the same files (whole process); N is the
       number of CPUs this script may use, so `taskset -c 2 compare_fresh.py`
       gives the one-core figures.
chunk: the first chunk check of a fresh process against the first
       libzstd + one-thread BLAKE3 decode of another fresh process (both timed
       inside the process, around the call, in wall and CPU seconds), and
       `zstd -d | b3sum` (whole pipeline) beside them.
Prints min and median of each, and their ratios.
"""
import argparse
import statistics
import subprocess
import sys
import time


def wall(command, shell=False):
    t0 = time.perf_counter()
    subprocess.run(command, shell=shell, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - t0


def inner(command):
    """(wall, cpu) seconds the program prints for its own timed call."""
    out = subprocess.run(command, check=True, capture_output=True, text=True).stdout.split()
    return float(out[0]), float(out[1])


def report(title, results, anchor):
    print(title)
    base = results[anchor]
    for name, values in results.items():
        lo, med = min(values), statistics.median(values)
        line = f"  {name:<28} min {lo * 1e3:9.3f} ms  median {med * 1e3:9.3f} ms"
        if name != anchor:
            line += f"  ratio min {lo / min(base):.3f}  median {med / statistics.median(base):.3f}"
        print(line)


def scan(binary, rounds):
    commands = subprocess.run([binary, "--prepare"], check=True, capture_output=True, text=True).stdout.splitlines()
    for layout, b3sum in zip(("many", "one"), commands):
        results = {"b3sum (anchor)": [], "scan, fresh process": []}
        wall([binary, f"--fresh={layout}"])  # page cache
        for _ in range(rounds):
            results["scan, fresh process"].append(wall([binary, f"--fresh={layout}"]))
            results["b3sum (anchor)"].append(wall(b3sum, shell=True))
        report(f"install scan, {'400 files of 5 MiB' if layout == 'many' else 'one 2 GiB file'}", results,
               "b3sum (anchor)")


def chunk(binary, rounds):
    pipeline = subprocess.run([binary, "--prepare"], check=True, capture_output=True, text=True).stdout.strip()
    results = {"libzstd+BLAKE3 (anchor)": [], "chunk check": [], "zstd -d | b3sum": []}
    cpu = {"libzstd+BLAKE3 (anchor)": [], "chunk check": []}
    for _ in range(rounds):
        for name, which in (("chunk check", "ours"), ("libzstd+BLAKE3 (anchor)", "anchor")):
            w, c = inner([binary, f"--fresh={which}"])
            results[name].append(w)
            cpu[name].append(c)
        results["zstd -d | b3sum"].append(wall(pipeline, shell=True))
    report("chunk check, 2 MiB, zstd -19, first call of a fresh process (wall)", results, "libzstd+BLAKE3 (anchor)")
    report("the same in CPU seconds of the call", cpu, "libzstd+BLAKE3 (anchor)")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("what", choices=("scan", "chunk"))
    parser.add_argument("binary")
    parser.add_argument("--rounds", type=int, default=0)
    args = parser.parse_args()
    if args.what == "scan":
        scan(args.binary, args.rounds or 7)
    else:
        chunk(args.binary, args.rounds or 15)
    return 0


if __name__ == "__main__":
    sys.exit(main())
