#!/usr/bin/env python3
"""Turns the benchmark's JSON (pinned and all cores) into docs/benchmarks.md and
the data file of the sphere-count plot.

Usage: bench_report.py PINNED.json ALL.json CORES OUT.md OUT.dat
"""
import json
import platform
import sys


def medians(path):
    """Median real time in ms of every benchmark, by its name without suffixes."""
    with open(path) as f:
        data = json.load(f)
    result = {}
    for b in data["benchmarks"]:
        # The median of repeated runs, or the one run of a slow case.
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        name = b["run_name"].split("/iterations:")[0].replace("/real_time", "")
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
        result[name] = b["real_time"] * scale
    return result, data.get("context", {})


def main():
    pinned_path, all_path, cores, out_md, out_dat = sys.argv[1:]
    pinned, context = medians(pinned_path)
    everywhere, _ = medians(all_path)
    frames = sorted({n.rsplit("/", 1)[0] for n in pinned if n.startswith("frame/")},
                    key=lambda n: (n.split("/")[1], int(n.split("/")[2].split("x")[0])))
    lines = [
        "# Frame benchmarks",
        "",
        f"`scripts/bench.sh` on {context.get('host_name', platform.node())} "
        f"({cores} cores, {context.get('mhz_per_cpu', '?')} MHz), "
        "`build/release/bench/render_benchmark`, 64 threads, median of 3 runs "
        "(one run for the slowest literal cases), "
        "milliseconds per frame. *Literal* traces one ray at a time with `traceRay`; "
        "*packets* is the vector path that the window uses (same bytes).",
        "",
        f"| scene | size | literal, 2 cores | packets, 2 cores | speed-up | "
        f"literal, {cores} cores | packets, {cores} cores | speed-up |",
        "|---|---|---:|---:|---:|---:|---:|---:|",
    ]

    def cell(table, name):
        return f"{table[name]:.1f}" if name in table else "-"

    def ratio(table, name):
        a, b = table.get(name + "/literal"), table.get(name + "/fast")
        return f"{a / b:.1f}x" if a and b else "-"

    for f in frames:
        _, scene, size = f.split("/")
        lines.append(
            f"| {scene} | {size} | {cell(pinned, f + '/literal')} | {cell(pinned, f + '/fast')} | "
            f"{ratio(pinned, f)} | {cell(everywhere, f + '/literal')} | "
            f"{cell(everywhere, f + '/fast')} | {ratio(everywhere, f)} |")
    lines += ["", "![Frame time against sphere count](benchmark_spheres.png)", ""]
    with open(out_md, "w") as f:
        f.write("\n".join(lines))

    counts = sorted({int(n.split("/")[1]) for n in pinned if n.startswith("spheres/")})
    with open(out_dat, "w") as f:
        f.write("# spheres literal-2 packets-2 literal-all packets-all (ms)\n")
        for c in counts:
            row = [pinned.get(f"spheres/{c}/literal"), pinned.get(f"spheres/{c}/fast"),
                   everywhere.get(f"spheres/{c}/literal"), everywhere.get(f"spheres/{c}/fast")]
            f.write(" ".join([str(c)] + [f"{v:.3f}" if v else "NaN" for v in row]) + "\n")


if __name__ == "__main__":
    main()
