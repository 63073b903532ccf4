#!/usr/bin/env python3
"""make_report.py BENCH_DIR: writes BENCH_DIR/report.md and BENCH_DIR/report.png
from what `make bench` left in BENCH_DIR/results: one Google Benchmark JSON
file per program, compression.json and load.txt.

How a figure finds its reference, measured in the same run:
- a benchmark named P/ref:KIND-DETAIL is a reference of kind KIND for every
  other benchmark named P/SOMETHING of that program; of several of one kind
  the fastest counts ("SDL's best"), except one whose counter pixels_off_pct
  says it drew other pixels (more than 1% off);
- a benchmark with a bytes-per-second figure and a counter NAME_MBps is set
  beside that counter (a tool's speed on the same data);
- a label "goal KIND>=R" asks that the reference's time be at least R times
  ours (R below 1: ours may take up to 1/R times the reference's);
- a reference of kind "limit" is the least any implementation must do for the
  figure (the draw bench: the same bytes read and written, copied or
  averaged); a goal it puts out of reach is reported NOT met with that bound.
Times are processor time per iteration (the fastest of the repetitions where
a program repeats its figures); ratios are reference / ours, so more than 1
means ours is faster.
"""
import glob
import json
import os
import re
import shutil
import subprocess
import sys

UNIT_US = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}
OFF_LIMIT_PCT = 1.0
KIND_NAMES = {"sdl": "SDL's best", "memcpy": "memcpy", "limit": "limit"}


def load_programs(results):
    programs = []
    for path in sorted(glob.glob(os.path.join(results, "*.json"))):
        if os.path.basename(path) == "compression.json":
            continue
        with open(path) as f:
            data = json.load(f)
        runs = []
        for b in data.get("benchmarks", []):
            if b.get("run_type", "iteration") == "iteration":
                runs.append(b)
            elif b.get("aggregate_name") == "min":
                # A figure timed in repetitions counts by its fastest (the
                # draw bench, on a machine that may be shared).
                runs.append(dict(b, name=re.sub(r"/repeats:\d+$", "", b["run_name"])))
        for b in runs:
            b["us"] = b["cpu_time"] * UNIT_US[b.get("time_unit", "ns")]
        programs.append((os.path.basename(path)[:-5], data.get("context", {}), runs))
    return programs


def split_reference(name):
    """(prefix, kind, detail) of a reference name, else None."""
    match = re.match(r"(.*)/ref:([^-/]+)-?([^/]*)$", name)
    return (match.group(1), match.group(2), match.group(3)) if match else None


def compare(runs):
    """Our figures with their best reference of each kind: a list of
    (ours, {kind: (best_run, detail)}, [every reference run with its detail])."""
    references = {}
    for b in runs:
        ref = split_reference(b["name"])
        if ref:
            references.setdefault(ref[0], []).append((ref[1], ref[2], b))
    rows = []
    for b in runs:
        if split_reference(b["name"]) or "/" not in b["name"]:
            continue
        prefix = b["name"].rsplit("/", 1)[0]
        best = {}
        for kind, detail, r in references.get(prefix, []):
            if r.get("pixels_off_pct", 0) > OFF_LIMIT_PCT:
                continue
            if kind not in best or r["us"] < best[kind][0]["us"]:
                best[kind] = (r, detail)
        rows.append((b, best, references.get(prefix, [])))
    return rows


def goals_of(run):
    return [(kind, float(value)) for kind, value in re.findall(r"(\w+)>=([0-9.]+)", run.get("label", ""))]


def verdict(kind, wanted, got, ours, best):
    """'met', or 'NOT met' with how far, and the bound when the figure's limit
    reference puts the goal out of reach of any implementation."""
    if got >= wanted:
        return "met"
    text = f"NOT met ({got / wanted:.2f} of it"
    if "limit" in best and kind in best:
        limit_us = best["limit"][0]["us"]
        reachable = best[kind][0]["us"] / limit_us
        if reachable < wanted:
            text += (f"; bound: the limit takes {fmt_us(limit_us)} us, so at most {reachable:.2f}x; "
                     f"ours is {limit_us / ours['us']:.2f} of the limit's speed")
    return text + ")"


def fmt_us(us):
    return f"{us:,.1f}" if us < 1000 else f"{us:,.0f}"


STANDARD_KEYS = {"name", "family_index", "per_family_instance_index", "run_name", "run_type", "repetitions",
                 "repetition_index", "threads", "iterations", "real_time", "cpu_time", "time_unit", "label", "us",
                 "bytes_per_second", "items_per_second", "error_occurred", "error_message", "aggregate_name",
                 "aggregate_unit"}


def counters_text(run):
    """A benchmark's own counters (frames_per_second, rounds, ...), or '-'."""
    counters = [(k, v) for k, v in run.items() if k not in STANDARD_KEYS and isinstance(v, (int, float))]
    return "; ".join(f"{k} {v:,.0f}" if abs(v) >= 100 else f"{k} {v:.3g}" for k, v in counters) or "-"


def load_text(values):
    return " / ".join(f"{v:.2f}" for v in values) if values else "?"


def machine():
    model = "?"
    try:
        with open("/proc/cpuinfo") as f:
            for line in f:
                if line.startswith("model name"):
                    model = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    return model, os.cpu_count()


def write_chart(bench_dir, draw_rows, compression):
    """report.png with gnuplot: the blits against SDL's best and memcpy, the
    speed-ups against their goals, and the compression ratios and expansion
    speeds against lz4, zstd and gzip."""
    if shutil.which("gnuplot") is None:
        return "gnuplot is not installed (scripts/install-deps.sh installs it): no chart"
    data = os.path.join(bench_dir, "results")
    with open(os.path.join(data, "draw.dat"), "w") as out:
        # Header lines are comments: gnuplot would take one more row from them.
        out.write("# case kit sdl memcpy speedup goal limit reachable\n")
        for ours, best, _ in draw_rows:
            case = ours["name"].split("/")[1]
            sdl = best.get("sdl", ({"us": float("nan")}, ""))[0]["us"]
            memcpy = best.get("memcpy", ({"us": float("nan")}, ""))[0]["us"]
            limit = best.get("limit", ({"us": float("nan")}, ""))[0]["us"]
            goal = next((v for k, v in goals_of(ours) if k == "sdl"), float("nan"))
            out.write(f'"{case}" {ours["us"]:.3f} {sdl:.3f} {memcpy:.3f} {sdl / ours["us"]:.3f} {goal} {limit:.3f} {sdl / limit:.3f}\n')
    corpora = []
    for row in compression.get("rows", []):
        if row["corpus"] not in corpora:
            corpora.append(row["corpus"])
    methods = ["kva best level", "lz4 -12", "lz4 -12 file by file", "zstd -19", "gzip -9"]
    with open(os.path.join(data, "compression.dat"), "w") as out:
        out.write("# corpus " + " ".join(f'"{m}"' for m in methods) + " " + " ".join(f'"{m} MB/s"' for m in methods) + "\n")
        for corpus in corpora:
            rows = [r for r in compression["rows"] if r["corpus"] == corpus]
            kva = [r for r in rows if r["method"].startswith("kva")]
            chosen = [min(kva, key=lambda r: r["output"])] + [next((r for r in rows if r["method"] == m), None) for m in methods[1:]]
            ratios = " ".join(f'{r["bytes"] / r["output"]:.3f}' if r else "nan" for r in chosen)
            speeds = " ".join(f'{r["expand_mbps"]:.1f}' if r else "nan" for r in chosen)
            out.write(f'"{corpus}" {ratios} {speeds}\n')
    script = f"""
set terminal pngcairo size 1600,1100 font "DejaVu Sans,11" noenhanced
set output "{os.path.join(bench_dir, 'report.png')}"
set multiplot layout 2,2 title "make bench: our figures against their references, measured in one run (machine shared: compare within the run)"
set style data histogram
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set key top right
set grid ytics
set xtics rotate by -30 scale 0
set datafile missing "nan"
cd "{data}"
set xrange [-0.6:{len(draw_rows) - 0.4}]

set title "Drawing: processor time per case (us, log scale; lower is better)"
set logscale y
set ylabel "us"
plot "draw.dat" using 2:xtic(1) title "kit" lc rgb "#1f77b4", '' using 3 title "SDL's best" lc rgb "#d62728", '' using 4 title "memcpy of the bytes written" lc rgb "#7f7f7f", '' using 7 title "limit (same runs copied or averaged)" lc rgb "#2ca02c"

set title "Drawing: speed-up over SDL's best (x, log scale) and the goal"
set ylabel "SDL's best time / kit time"
set style histogram clustered gap 3
plot "draw.dat" using 5:xtic(1) title "kit vs SDL's best" lc rgb "#1f77b4", '' using 0:6 with points pt 7 ps 2 lc rgb "#000000" title "goal", '' using 0:8 with points pt 6 ps 2 lc rgb "#2ca02c" title "at most (SDL's best / limit)", 1 with lines dt 2 lc rgb "#d62728" title "even"

unset logscale y
set style histogram clustered gap 1
set xrange [-0.6:{len(corpora) - 0.4}]
set title "Compression: input / output size (higher is better)"
set ylabel "ratio"
set yrange [0:*]
plot "compression.dat" using 2:xtic(1) title "kva best level" lc rgb "#1f77b4", '' using 3 title "lz4 -12 (files concatenated)" lc rgb "#d62728", '' using 4 title "lz4 -12 file by file" lc rgb "#ff9896", '' using 5 title "zstd -19" lc rgb "#2ca02c", '' using 6 title "gzip -9" lc rgb "#7f7f7f"

set title "Expansion from memory: MB/s of output (log scale; higher is better)"
set logscale y
# Room above the bars for the key, and below for gzip's decoder (about
# 100 MB/s on the media, which an axis from 100 up would hide).
set yrange [10:40000]
set ylabel "MB/s"
plot "compression.dat" using 7:xtic(1) title "kva (smallest level)" lc rgb "#1f77b4", '' using 8 title "lz4" lc rgb "#d62728", '' using 9 title "lz4 file by file" lc rgb "#ff9896", '' using 10 title "zstd" lc rgb "#2ca02c", '' using 11 title "gzip (zlib)" lc rgb "#7f7f7f"
unset multiplot
"""
    with open(os.path.join(data, "report.gp"), "w") as out:
        out.write(script)
    result = subprocess.run(["gnuplot", os.path.join(data, "report.gp")], capture_output=True, text=True)
    if result.returncode != 0:
        return "gnuplot failed: " + result.stderr.strip()
    return None


def web_section(bench_dir):
    """The browser build's figures, when `make test-web` has left them in BENCH_DIR/web-figures.json."""
    path = os.path.join(bench_dir, "web-figures.json")
    if not os.path.exists(path):
        return []
    with open(path) as f:
        web = json.load(f)
    md = ["## The browser build (from the last `make test-web`)", ""]
    md += ["| figure | value | goal | met |", "|---|---:|---:|---|"]
    rates = web.get("frame_bodies_per_second", {})
    ratio = web.get("wasm_over_native_time")
    if ratio:
        md.append(f"| wasm frame body / native, same scripted run (node {rates['wasm']:.0f}, native "
                  f"{rates['native']:.0f} bodies/s) | {ratio:.2f}x | within 2x | {'met' if ratio <= 2 else 'NOT met'} |")
    packed = web.get("page_gzip_bytes")
    if packed:
        md.append(f"| page without media, gzip -9 ({web['page_bytes']:,} bytes raw) | {packed / 1e6:.2f} MB | "
                  f"under 3 MB | {'met' if packed < 3e6 else 'NOT met'} |")
    first = web.get("click_to_first_frame_ms")
    if first is not None:
        md.append(f"| click to the logo's first frame, 127.0.0.1 | {first:.0f} ms | under 2000 ms | "
                  f"{'met' if first < 2000 else 'NOT met'} |")
    md.append("")
    return md


def main():
    if len(sys.argv) != 2:
        print(__doc__, file=sys.stderr)
        return 2
    bench_dir = sys.argv[1]
    results = os.path.join(bench_dir, "results")
    programs = load_programs(results)
    if not programs:
        print(f"make_report: no benchmark results in {results}", file=sys.stderr)
        return 1
    compression = {}
    if os.path.exists(os.path.join(results, "compression.json")):
        with open(os.path.join(results, "compression.json")) as f:
            compression = json.load(f)
    loads, stamps = {}, {}   # name -> load averages, name -> seconds since the epoch
    if os.path.exists(os.path.join(results, "load.txt")):
        with open(os.path.join(results, "load.txt")) as f:
            for line in f:
                parts = line.split()
                if len(parts) == 5:
                    loads[parts[0]] = [float(v) for v in parts[2:]]
                    stamps[parts[0]] = int(parts[1])

    model, cores = machine()
    md = ["# Benchmark report", ""]
    md.append(f"Written by `make bench`. Machine: {model}, {cores} cores. "
              f"Load average (1 / 5 / 15 minutes) at the start {load_text(loads.get('start'))}, "
              f"at the end {load_text(loads.get('end'))}; per program below."
              + (f" The run took {stamps['end'] - stamps['start']} s of wall time." if "start" in stamps and "end" in stamps else ""))
    md.append("")
    md.append("Every figure stands beside its reference measured in this same run. Times are processor time per "
              "iteration (Google Benchmark's cpu_time); ratios are the reference's time over ours, so above 1 ours is "
              "faster. When the machine is shared the absolute times move from run to run; compare ratios within "
              "one run only.")
    md.append("")

    draw_rows, other_plain, throughput = [], [], []
    for name, context, runs in programs:
        rows = compare(runs)
        with_refs = [r for r in rows if r[1]]
        if with_refs:
            kinds = sorted({k for _, best, _ in with_refs for k in best}, key=lambda k: (k != "sdl", k))
            md.append(f"## {name}: against the best reference of each kind")
            md.append("")
            header = "| figure | ours (us) |"
            rule = "|---|---:|"
            for kind in kinds:
                header += f" {KIND_NAMES.get(kind, kind)} (us) | x {KIND_NAMES.get(kind, kind)} |"
                rule += "---:|---:|"
            md += [header + " goal | met |", rule + "---|---|"]
            for ours, best, _ in with_refs:
                line = f"| {ours['name']} | {fmt_us(ours['us'])} |"
                for kind in kinds:
                    if kind in best:
                        r, detail = best[kind]
                        line += f" {fmt_us(r['us'])}{' (' + detail + ')' if detail else ''} | {r['us'] / ours['us']:.2f} |"
                    else:
                        line += " - | - |"
                verdicts = []
                for kind, wanted in goals_of(ours):
                    got = best[kind][0]["us"] / ours["us"] if kind in best else float("nan")
                    verdicts.append(f"{kind} >= {wanted:g}: {verdict(kind, wanted, got, ours, best)}")
                line += f" {', '.join(f'{k} >= {v:g}' for k, v in goals_of(ours)) or '-'} | {'; '.join(verdicts) or '-'} |"
                md.append(line)
                if name.startswith("tessel_draw_bench"):
                    draw_rows.append((ours, best, _))
            md.append("")
            md.append("Every reference tried (pixels_off_pct: share of pixels more than 2 steps of red or blue, or 4 of "
                      f"green, away from ours; over {OFF_LIMIT_PCT:g}% is not the same picture and does not count as best):")
            md.append("")
            md += ["| figure | reference | time (us) | pixels_off_pct |", "|---|---|---:|---:|"]
            for ours, _, every in with_refs:
                for kind, detail, r in sorted(every, key=lambda e: e[2]["us"]):
                    off = r.get("pixels_off_pct")
                    md.append(f"| {ours['name'].rsplit('/', 1)[0]} | {kind}{'-' + detail if detail else ''} | "
                              f"{fmt_us(r['us'])} | {'' if off is None else f'{off:.2f}'} |")
            md.append("")
        for b in runs:
            counters = {k: v for k, v in b.items() if k.endswith("_MBps")}
            if counters and b.get("bytes_per_second"):
                for counter, value in counters.items():
                    throughput.append((name, b, counter, value))
            elif not split_reference(b["name"]) and not any(b is r[0] for r in with_refs):
                other_plain.append((name, b))

    if throughput:
        md.append("## Throughput against a tool's speed on the same data (same run)")
        md.append("")
        md += ["| program | figure | ours (MB/s) | reference | reference (MB/s) | ours / reference |",
               "|---|---|---:|---|---:|---:|"]
        for name, b, counter, value in throughput:
            ours = b["bytes_per_second"] / 1e6
            md.append(f"| {name} | {b['name']}{' (' + b['label'] + ')' if b.get('label') else ''} | {ours:,.0f} | "
                      f"{counter[:-5]} | {value:,.0f} | {ours / value:.2f} |")
        md.append("")

    if compression:
        md.append("## Compression: kva against lz4, zstd and gzip on the same bytes")
        md.append("")
        md.append("Output is the whole archive for kva, the compressed stream of the files concatenated in name order "
                  "for the others. Pack MB/s is input per second of processor time, the faster of two runs for every "
                  "tool (kva's levels taking turns); expansion is output MB/s from "
                  "memory, by processor time, the best of many rounds in two timings some seconds apart: "
                  "kva_expand_speed for kva, reference_speed "
                  "(liblz4 at level 12 and libzstd at level 19 on the whole input as one buffer) for lz4 and zstd, "
                  "zlib in Python for gzip's format; gzip -9 packs through the gzip tool. `lz4 -12 file by file` is "
                  "liblz4 at level 12 on each file alone (a file it cannot shrink counted as stored): an archive holds "
                  "one block per file, which cannot refer to another file, so this is the reference that kva's "
                  "format allows; the goal stays set against the concatenation.")
        md.append("")
        md += ["| corpus | input bytes | method | output bytes | ratio | size vs lz4 -12 | pack MB/s | pack vs lz4 -12 | "
               "expand MB/s | expand vs lz4 |", "|---|---:|---|---:|---:|---:|---:|---:|---:|---:|"]
        for row in compression["rows"]:
            lz4 = next(r for r in compression["rows"] if r["corpus"] == row["corpus"] and r["method"] == "lz4 -12")
            pack = row["pack_mbps"]
            md.append(f"| {row['corpus']} | {row['bytes']:,} | {row['method']} | {row['output']:,} | "
                      f"{row['bytes'] / row['output']:.3f} | {row['output'] / lz4['output']:.3f} | "
                      f"{pack:,.1f} | {pack / lz4['pack_mbps']:.2f} | {row['expand_mbps']:,.0f} | "
                      f"{row['expand_mbps'] / lz4['expand_mbps']:.2f} |")
        md.append("")
        for line in compression.get("checks", []):
            md.append(f"- {line}")
        md.append("")

    if other_plain:
        md.append("## Figures without a reference in their program")
        md.append("")
        md.append("Time is processor time, except for a figure timed by the wall clock (`manual_time`: a program that "
                  "runs other processes), whose time is wall time. Other figures are the benchmark's own counters.")
        md.append("")
        md += ["| program | figure | time (us) | iterations | other figures |", "|---|---|---:|---:|---|"]
        for name, b in other_plain:
            manual = b["name"].endswith("/manual_time")
            us = b["real_time"] * UNIT_US[b.get("time_unit", "ns")] if manual else b["us"]
            md.append(f"| {name} | {b['name']} | {fmt_us(us)} | {b['iterations']:,} | {counters_text(b)} |")
        md.append("")

    md += web_section(bench_dir)

    md.append("## Machine load during the run")
    md.append("")
    md.append("Load averages as each program started, and the share of wall time its benchmarks had the processor "
              "(processor time / wall time, 1.00 when nothing else competed).")
    md.append("")
    order = list(stamps)   # in the order the run wrote them

    def took(name):
        at = order.index(name) if name in order else len(order)
        return f"{stamps[order[at + 1]] - stamps[name]} s" if at + 1 < len(order) else "?"
    md += ["| program | load 1 / 5 / 15 min | processor share | wall time |", "|---|---|---:|---:|"]
    for name, context, runs in programs:
        real = sum(b["real_time"] * UNIT_US[b.get("time_unit", "ns")] * b["iterations"] for b in runs)
        cpu = sum(b["us"] * b["iterations"] for b in runs)
        share = cpu / real if real else float("nan")
        md.append(f"| {name} | {load_text(loads.get(name) or context.get('load_avg'))} | {share:.2f} | {took(name)} |")
    md.append(f"| compression figures | {load_text(loads.get('compression'))} | - | {took('compression')} |")
    md.append("")

    problem = write_chart(bench_dir, draw_rows, compression)
    md.append("![our figures against their references](report.png)" if problem is None else f"No chart: {problem}")
    md.append("")
    with open(os.path.join(bench_dir, "report.md"), "w") as out:
        out.write("\n".join(md))
    print(f"make_report: wrote {os.path.join(bench_dir, 'report.md')}"
          + ("" if problem else f" and {os.path.join(bench_dir, 'report.png')}"))
    if problem:
        print(f"make_report: {problem}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
