#!/usr/bin/env python3
"""Start-up figures of one build, or of two run by turns: round after round,
bench_startup runs once with each build's driver program (cold and warm,
every start a fresh process, each paired with the bare window of the same
driver in the same run), the load average read beside it.

    startup_rounds.py BENCH BEFORE_DRIVER [AFTER_DRIVER] [--rounds 5]
        [--before-libs DIR] [--after-libs DIR]

BENCH is a bench_startup; the drivers are bench_client_driver programs (with
--*-libs, the folder of that build's shared libraries, for builds made with
them). Each build gets a temp folder of its own (so its own data folder and
font atlas cache) and an X display of its own. Per round and build it prints the
ratio to the bare window (median and min over the run's pairs) and the bare
window's median in ms, and, from a bench that also times the bare window
loading the GL driver inside its context's creation (the floor before the
client loaded it ahead), the ratio to that one too; then, per build and mode,
min and median over the rounds of the runs' median ratios and of their min
ratios.
"""
import argparse
import json
import os
import signal
import statistics
import subprocess
import sys
import tempfile


def load():
    return open("/proc/loadavg").read().split()[0]


def run(bench, driver, libs, tmp, display):
    env = dict(os.environ, TMPDIR=tmp, TALVO_BENCH_DISPLAY=str(display), TALVO_BENCH_DRIVER=driver)
    if libs:
        env["LD_LIBRARY_PATH"] = libs
    # A run that hangs is ended with its driver and Xvfb, and left out.
    p = subprocess.Popen([bench, "--benchmark_format=json"], env=env, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True, start_new_session=True)
    try:
        out, _ = p.communicate(timeout=600)
    except subprocess.TimeoutExpired:
        os.killpg(p.pid, signal.SIGKILL)
        p.communicate()
        return None
    figures = {}
    for b in json.loads(out)["benchmarks"]:
        mode = "cold" if "Cold" in b["name"] else "warm"
        stat = b.get("aggregate_name")
        if stat in ("median", "min"):
            f = figures.setdefault(mode, {})
            f[stat] = b["ratio"]
            if "ratio_serial" in b:
                f["serial_" + stat] = b["ratio_serial"]
            if stat == "median":
                f["anchor_ms"] = b["anchor_ms"]
                f["client_ms"] = b["real_time"]
                if "serial_anchor_ms" in b:
                    f["serial_anchor_ms"] = b["serial_anchor_ms"]
    return figures


def serial(f):
    if "serial_median" not in f:
        return ""
    return f" [serial {f['serial_median']:.2f}/{f['serial_min']:.2f}, bare {f['serial_anchor_ms']:.0f} ms]"


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("bench")
    ap.add_argument("before")
    ap.add_argument("after", nargs="?")
    ap.add_argument("--before-libs")
    ap.add_argument("--after-libs")
    ap.add_argument("--rounds", type=int, default=5)
    ap.add_argument("--display", type=int, default=171)
    args = ap.parse_args()
    builds = {"before": (args.before, args.before_libs)}
    if args.after:
        builds["after"] = (args.after, args.after_libs)
    tmps = {name: tempfile.mkdtemp(prefix=f"startup-{name}-") for name in builds}
    results = {name: [] for name in builds}
    for r in range(args.rounds):
        for i, (name, (driver, libs)) in enumerate(builds.items()):
            at_start = load()
            f = run(args.bench, driver, libs, tmps[name], args.display + i)
            if f is None or set(f) != {"cold", "warm"}:
                print(f"round {r + 1} {name:6} load {at_start}: no figures (failed or hung)", flush=True)
                continue
            f["load"] = f"{at_start}-{load()}"
            results[name].append(f)
            print(f"round {r + 1} {name:6} load {f['load']:>11}  " +
                  "  ".join(f"{m} {f[m]['median']:.2f}/{f[m]['min']:.2f} (client {f[m]['client_ms']:.0f} ms, "
                            f"bare {f[m]['anchor_ms']:.0f} ms)" + serial(f[m])
                            for m in ("cold", "warm")), flush=True)
    for name, rounds in results.items():
        for mode in ("cold", "warm"):
            if not rounds:
                continue
            for label, key in (("", ""), (" to the serial bare window", "serial_")):
                if key + "median" not in rounds[0][mode]:
                    continue
                medians = [x[mode][key + "median"] for x in rounds]
                mins = [x[mode][key + "min"] for x in rounds]
                print(f"{name:6} {mode}{label}: run medians min {min(medians):.2f} "
                      f"median {statistics.median(medians):.2f}; "
                      f"run mins min {min(mins):.2f} median {statistics.median(mins):.2f}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
