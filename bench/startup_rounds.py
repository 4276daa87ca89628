#!/usr/bin/env python3
"""Start-up figures of two builds, run by turns: round after round, each
build's bench_startup runs once (cold and warm, every start a fresh process,
each paired with the bare window in the same run), the load read with
`uptime` beside it.

    startup_rounds.py BEFORE/bench/bench_startup AFTER/bench/bench_startup [--rounds 5]

Each build gets a temp folder of its own (so its own data folder and font
atlas cache) and an X display of its own. Per round and build it prints the
ratio to the bare window (median and min over the run's pairs) and the bare
window's median in ms; then, per build and mode, min and median over the
rounds of the runs' median ratios and of their min ratios.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile


def load():
    return open("/proc/loadavg").read().split()[0]


def run(bench, tmp, display):
    env = dict(os.environ, TMPDIR=tmp, TALVO_BENCH_DISPLAY=str(display))
    out = subprocess.run([bench, "--benchmark_format=json"], env=env, check=True,
                         capture_output=True, text=True).stdout
    figures = {}
    for b in json.loads(out)["benchmarks"]:
        mode = "cold" if "Cold" in b["name"] else "warm"
        stat = b.get("aggregate_name")
        if stat in ("median", "min"):
            figures.setdefault(mode, {})[stat] = b["ratio"]
            if stat == "median":
                figures[mode]["anchor_ms"] = b["anchor_ms"]
    return figures


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("before")
    ap.add_argument("after")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--display", type=int, default=171)
    args = ap.parse_args()
    builds = {"before": args.before, "after": args.after}
    tmps = {name: tempfile.mkdtemp(prefix=f"startup-{name}-") for name in builds}
    results = {name: [] for name in builds}
    for r in range(args.rounds):
        for i, (name, bench) in enumerate(builds.items()):
            at_start = load()
            f = run(bench, tmps[name], args.display + i)
            f["load"] = f"{at_start}-{load()}"
            results[name].append(f)
            print(f"round {r + 1} {name:6} load {f['load']:>11}  " +
                  "  ".join(f"{m} {f[m]['median']:.2f}/{f[m]['min']:.2f} (bare {f[m]['anchor_ms']:.0f} ms)"
                            for m in ("cold", "warm")), flush=True)
    for name, rounds in results.items():
        for mode in ("cold", "warm"):
            medians = [x[mode]["median"] for x in rounds]
            mins = [x[mode]["min"] for x in rounds]
            print(f"{name:6} {mode}: run medians min {min(medians):.2f} median {statistics.median(medians):.2f}; "
                  f"run mins min {min(mins):.2f} median {statistics.median(mins):.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
