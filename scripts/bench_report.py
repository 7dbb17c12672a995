#!/usr/bin/env python3
"""Turns the benchmark's output into docs/benchmarks.md and the data of the two
sphere-count plots.

Usage: bench_report.py CENSUS.json PINNED.json ALL.json CORES FAST OUT.md OUT.dat
                       [EMBREE_CHECK.json EMBREE_PINNED.json EMBREE_ALL.json]

CENSUS.json holds the rays of one frame of every scene (render_benchmark
--census); PINNED.json and ALL.json are the Google Benchmark outputs of the run
pinned to two cores and of the run on all CORES cores; FAST names the level that
the window takes on this CPU (avx2 or sse2). The last three, where Embree was
built, are embree_benchmark's: its rays and differing pixels (--check), and its
two runs; they add Embree's ways to the tables, a table of Orbshade beside
Embree's best way, and Embree's columns to OUT.dat.
"""
import json
import platform
import sys

PINNED_CORES = 2
LEVELS = ["literal", "sse2", "avx2"]
EMBREE_WAYS = ["embree-single", "embree-packet8", "embree-hybrid"]
RAY_KINDS = ("primary", "mirror", "shadow")


def medians(path):
    """{SCENE/WxH/LEVEL: (median ms, frames, band)} and the run's context; `band`
    names the rows rendered ("rowsA-B") where a case renders only those."""
    with open(path) as f:
        data = json.load(f)
    result = {}
    for b in data["benchmarks"]:
        # Each repetition renders one frame: the median of the repetitions is the
        # median frame time. A case of one frame has no aggregates, only its run.
        if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
            continue
        name = b["run_name"].split("/iterations:")[0]
        scale = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
        frames = b.get("repetitions", 1) if b.get("run_type") == "aggregate" else 1
        if b.get("run_type") != "aggregate" and name in result:
            continue  # a repetition of a case that also has its median
        result[name] = (b["real_time"] * scale, frames, b.get("label", ""))
    return result, data.get("context", {})


def rays_of(census, scene):
    c = census.get(scene)
    return (c["primary"], c["mirror"], c["shadow"]) if c else None


def ns_per_ray(ms, cores, rays):
    """Core time over all rays: the frame's wall time on every core used."""
    return ms * 1e6 * cores / sum(rays)


def frame_cost(census, scene, entry, cores):
    """(ms per frame, ns per ray) of a benchmark entry; a band's time scaled to the
    whole frame by the rays of both, at the band's cost per ray."""
    ms, _, band = entry
    rays = rays_of(census, scene)
    if band:
        band_rays = rays_of(census, f"{scene}/{band}")
        if not (rays and band_rays):
            return None, None
        ns = ns_per_ray(ms, cores, band_rays)
        return ns * sum(rays) / cores / 1e6, ns
    return ms, (ns_per_ray(ms, cores, rays) if rays else None)


def best_way(census, scene, table, cores):
    """(way, ms per frame, ns per ray) of Embree's fastest way on the scene, or
    None where it has none."""
    costs = [(frame_cost(census, scene, table[f"{scene}/{way}"], cores), way)
             for way in EMBREE_WAYS if f"{scene}/{way}" in table]
    costs = [(ms, ns, way) for (ms, ns), way in costs if ms is not None]
    if not costs:
        return None
    ms, ns, way = min(costs)
    return way, ms, ns


def embree_lines(census, scenes, label, pinned, everywhere, cores, fast, check):
    """The section of Orbshade beside Embree, and Embree's agreement with it."""
    lines = [
        "",
        "## Beside Embree",
        "",
        "`build/release/bench/embree_benchmark`: the same frames (the same samples, "
        "shadow rays, mirror levels, shading and tone map, 64 threads, rows split "
        "statically) with Embree 3 finding the spheres: each sphere an Embree user "
        "primitive whose callbacks run the literal sphere test, boxed by center +- "
        "size, in a BVH of `RTC_BUILD_QUALITY_HIGH` rebuilt every frame; the planes "
        "tested beside it. Three ways: *embree-single* (`rtcIntersect1`/`rtcOccluded1`, "
        "shaded one ray at a time), *embree-packet8* (`rtcIntersect8`/`rtcOccluded8` "
        "on every level, 8 pixels to a packet, shaded in Orbshade's lanes) and "
        "*embree-hybrid* (packets for the primary rays and their shadow rays, then "
        "single rays). The times below are the best way's; every way is in the table "
        "above. ns/ray divides by the rays that Orbshade's census counts; *x*: Embree's "
        "time over Orbshade's.",
        "",
        f"| scene | size | {fast}, 2 cores: ms | ns/ray | Embree: ms | ns/ray | way | x "
        f"| {fast}, {cores} cores: ms | ns/ray | Embree: ms | ns/ray | way | x |",
        "|---|---|---:|---:|---:|---:|---|---:|---:|---:|---:|---:|---|---:|",
    ]
    for scene in scenes:
        name, size = label(scene)
        cells = []
        for ours, theirs, used in ((pinned, pinned, PINNED_CORES),
                                   (everywhere, everywhere, cores)):
            entry = ours.get(f"{scene}/{fast}")
            ms, ns = frame_cost(census, scene, entry, used) if entry else (None, None)
            best = best_way(census, scene, theirs, used)
            cells += [f"{ms:.1f}" if ms is not None else "-",
                      f"{ns:.0f}" if ns is not None else "-"]
            if best:
                way, ems, ens = best
                cells += [f"{ems:.1f}", f"{ens:.0f}" if ens is not None else "-",
                          way.replace("embree-", ""),
                          f"{ems / ms:.2f}" if ms else "-"]
            else:
                cells += ["-"] * 4
        lines.append(f"| {name} | {size} | " + " | ".join(cells) + " |")

    lines += [
        "",
        "### Does Embree do the same work?",
        "",
        "`embree_benchmark --check`, one frame of each way: its rays of each kind less "
        "those of Orbshade's census, and the pixels whose bytes differ from "
        "Orbshade's image. A few hits of the literal sphere test lie just outside the "
        "sphere (its rounding), or on a ray that lies in a face of the box, parallel to "
        "it, and Embree's box test drops them; with `--padded`, which widens each box by Orbshade's own "
        "bound on that rounding, every way gives Orbshade's rays and bytes exactly.",
        "",
        "| scene | size | way | primary | mirror | shadow | of all rays | differing pixels |",
        "|---|---|---|---:|---:|---:|---:|---:|",
    ]
    for scene in scenes:
        name, size = label(scene)
        c = census.get(scene)
        for way in EMBREE_WAYS:
            e = check.get(f"{scene}/{way}")
            if not (c and e):
                continue
            diffs = [e[k] - c[k] for k in RAY_KINDS]
            share = sum(abs(d) for d in diffs) / sum(c[k] for k in RAY_KINDS)
            pixels = e["differing_pixels"]
            lines.append(f"| {name} | {size} | {way.replace('embree-', '')} | "
                         + " | ".join(f"{d:+d}" for d in diffs)
                         + f" | {share:.1e} | {pixels} ({pixels / e['pixels']:.4%}) |")
    return lines


def main():
    args = sys.argv[1:]
    census_path, pinned_path, all_path, cores, fast, out_md, out_dat = args[:7]
    cores = int(cores)
    with open(census_path) as f:
        census = json.load(f)
    pinned, context = medians(pinned_path)
    everywhere, _ = medians(all_path)
    check = None
    if len(args) == 10:
        with open(args[7]) as f:
            check = json.load(f)
        embree_pinned, _ = medians(args[8])
        embree_everywhere, _ = medians(args[9])
        pinned = {**pinned, **embree_pinned}
        everywhere = {**everywhere, **embree_everywhere}
    scenes = []
    for name in list(pinned) + list(everywhere):
        scene = name.rsplit("/", 1)[0]
        if scene not in scenes:
            scenes.append(scene)

    def label(scene):
        name, size = scene.split("/")
        return ("spheres-3000 (dense)" if name == "spheres-3000" else name), size

    lines = [
        "# Frame benchmarks",
        "",
        f"`scripts/bench.sh` on {context.get('host_name', platform.node())} "
        f"({cores} cores, {context.get('mhz_per_cpu', '?')} MHz), "
        f"{context.get('date', '')}: `build/release/bench/render_benchmark`, 64 render "
        "threads as in the window, the prepared scene kept between frames. Each time is "
        "the median over the frames counted beside it (large scenes render fewer "
        "frames, the literal path fewest); the machine was shared, so times vary by "
        "tens of percent from run to run.",
        "",
        "*literal* traces one ray at a time with `traceRay` (the definition); *sse2* and "
        f"*avx2* are the packet levels, which give the same bytes; *{fast}* is the one the "
        "window takes on this CPU. The scenes: the sample scenes, and *spheres-N*, N "
        "reflective spheres over 640 x 480 x 400 that fill the same share of that volume "
        "at every N (smaller spheres as N grows; `render_benchmark --write-scenes DIR` "
        "writes them as scene files). spheres-3000 is the dense scene.",
        "",
        "## Rays per frame",
        "",
        "Counted in one frame; a mirror ray is every reflection traced, a shadow ray "
        "every test toward a light.",
        "",
        "| scene | size | spheres | primary | mirror | shadow | all |",
        "|---|---|---:|---:|---:|---:|---:|",
    ]
    for scene in scenes:
        rays = rays_of(census, scene)
        name, size = label(scene)
        spheres = census.get(scene, {}).get("spheres", "?")
        if rays:
            lines.append(f"| {name} | {size} | {spheres} | "
                         + " | ".join(f"{r / 1e6:.2f} M" for r in rays)
                         + f" | {sum(rays) / 1e6:.2f} M |")
        else:
            lines.append(f"| {name} | {size} | {spheres} | - | - | - | - |")

    default_rays = rays_of(census, "default/640x480")
    lines += [
        "",
        "## Frame time and cost per ray",
        "",
        "ms: median frame time. ns/ray: core time per ray, the frame time times the "
        "cores used over all the rays of the frame. *x default*: that cost against the "
        "default scene's at the same level and cores."
        + (" The *embree-* rows are Embree's frames (see *Beside Embree* below)."
           if check is not None else ""),
        "",
        f"| scene | size | level | 2 cores: ms | ns/ray | x default | frames | "
        f"{cores} cores: ms | ns/ray | x default | frames |",
        "|---|---|---|---:|---:|---:|---:|---:|---:|---:|---:|",
    ]
    banded = set()
    for scene in scenes:
        name, size = label(scene)
        for level in LEVELS + EMBREE_WAYS:
            key = f"{scene}/{level}"
            if key not in pinned and key not in everywhere:
                continue
            cells = []
            for table, used in ((pinned, PINNED_CORES), (everywhere, cores)):
                if key not in table:
                    cells += ["-"] * 4
                    continue
                ms, ns = frame_cost(census, scene, table[key], used)
                base = table.get(f"default/640x480/{level}")
                base_ns = frame_cost(census, "default/640x480", base, used)[1] if base else None
                frames = str(table[key][1])
                if table[key][2]:
                    frames += f" ({table[key][2].replace('rows', 'rows ')} only)"
                    banded.add(scene)
                cells += [f"{ms:.1f}" if ms is not None else "-",
                          f"{ns:.0f}" if ns is not None else "-",
                          f"{ns / base_ns:.1f}" if ns and base_ns else "-", frames]
            shown = f"**{level}**" if level == fast else level
            lines.append(f"| {name} | {size} | {shown} | " + " | ".join(cells) + " |")

    for scene in banded:
        name, _ = label(scene)
        lines += ["", f"The literal path on {name} rendered only the band of rows named "
                  "(32 rows across the middle): a whole frame takes minutes on two "
                  "cores. Its ms is that band's time scaled by the "
                  "rays of the whole frame over the band's, at the band's cost per ray."]
    if check is not None:
        lines += embree_lines(census, scenes, label, pinned, everywhere, cores, fast, check)
    lines += [
        "",
        "![Frame time against sphere count](benchmark_frame_time.png)",
        "",
        "![Cost per ray against sphere count](benchmark_ns_per_ray.png)",
        "",
    ]
    with open(out_md, "w") as f:
        f.write("\n".join(lines))

    # One row per sphere count: frame times, then costs per ray, each literal and
    # fast, pinned and on all cores; then Embree's best way's, pinned and on all
    # cores (NaN without Embree).
    counts = sorted({int(s.split("/")[0].split("-")[1]) for s in scenes
                     if s.startswith("spheres-")})
    with open(out_dat, "w") as f:
        f.write("# spheres  ms: literal-2 fast-2 literal-all fast-all"
                "  ns/ray: literal-2 fast-2 literal-all fast-all"
                "  embree ms: 2 all  embree ns/ray: 2 all\n")
        for count in counts:
            scene = f"spheres-{count}/640x480"
            ms, ns = [], []
            for table, used in ((pinned, PINNED_CORES), (everywhere, cores)):
                for level in ("literal", fast):
                    entry = table.get(f"{scene}/{level}")
                    cost = frame_cost(census, scene, entry, used) if entry else (None, None)
                    ms.append(cost[0])
                    ns.append(cost[1])
            embree_ms, embree_ns = [], []
            for table, used in ((pinned, PINNED_CORES), (everywhere, cores)):
                best = best_way(census, scene, table, used)
                embree_ms.append(best[1] if best else None)
                embree_ns.append(best[2] if best else None)
            # Columns in the order of the header: literal-2 fast-2 literal-all fast-all.
            row = [count] + ms + ns + embree_ms + embree_ns
            f.write(" ".join(f"{v:.6g}" if v is not None else "NaN" for v in row) + "\n")


if __name__ == "__main__":
    main()
