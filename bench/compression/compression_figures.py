#!/usr/bin/env python3
"""Compression figures for the media archive, printed as one table.

On the generated media folder, on a synthetic corpus made here and on a mixed
corpus of files the machine has (make_mixed_corpus.py; both the same bytes
every run), in one run: the size ratio of `kva pack` at every level against
lz4 -12, gzip -9 and zstd -19 (one thread) on the same bytes (the files
concatenated in name order), and against lz4 -12 on each file alone; packing MB/s per second of processor time (all of
kva's threads); the MB/s at which an archive's contents come out of memory
(kva_expand_speed, by processor time) against lz4's and zstd's decoders
timed the same way (reference_speed) and zlib's gzip decoder; and the time from start to the first presented frame of
tessel-headless from the archive and from loose files.

usage: compression_figures.py BUILD_DIR [--quick] [--json PATH]
  --quick      levels 1, 5 and 9 only, and 4 MB synthetic and mixed corpora (else 8 MB)
  --json PATH  also write every figure to PATH, for the benchmark report
"""
import json
import os
import random
import resource
import shutil
import struct
import subprocess
import sys
import tempfile
import time
import zlib

LEVELS = list(range(1, 10))
MIXED_MB, MIXED_QUICK_MB = 8, 4


def run(args, **kwargs):
    return subprocess.run(args, check=True, capture_output=True, **kwargs)


def best_time(action, repeats):
    best = float("inf")
    for _ in range(repeats):
        start = time.perf_counter()
        action()
        best = min(best, time.perf_counter() - start)
    return best


# ---- the synthetic corpus -------------------------------------------------

def make_synthetic(folder, megabytes):
    """Text-like, structured binary, repetitive and incompressible data."""
    rng = random.Random(20261213)
    os.makedirs(os.path.join(folder, "data"), exist_ok=True)
    scale = megabytes / 20.0

    letters = "etaoinshrdlucmfwypvbgkjqxz"
    vocabulary = ["".join(rng.choices(letters, weights=range(26, 0, -1), k=rng.randint(2, 10)))
                  for _ in range(6000)]
    weights = [1.0 / (rank + 1) for rank in range(len(vocabulary))]
    words = rng.choices(vocabulary, weights=weights, k=int(1_300_000 * scale))
    lines, line = [], []
    for word in words:
        line.append(word)
        if rng.random() < 0.09:
            lines.append(" ".join(line).capitalize() + ".")
            line = []
    with open(os.path.join(folder, "story.txt"), "w") as out:
        out.write("\n".join(lines))

    records = bytearray()
    stamp, value = 1_700_000_000_000, 0.0
    for index in range(int(250_000 * scale)):
        stamp += rng.randint(1, 40)
        value += rng.uniform(-0.5, 0.5)
        records += struct.pack("<IQfHBBI", index, stamp, value, rng.randint(0, 7), index % 3, 0, 0xFFFFFFFF)
    with open(os.path.join(folder, "data", "records.bin"), "wb") as out:
        out.write(records)

    chunk = bytearray(rng.randbytes(65536))
    repetitive = bytearray()
    while len(repetitive) < int(4_000_000 * scale):
        for _ in range(8):
            chunk[rng.randrange(len(chunk))] = rng.randrange(256)
        repetitive += chunk[: rng.randint(1000, 65536)]
        repetitive += bytes([rng.randrange(4)]) * rng.randint(0, 3000)
    with open(os.path.join(folder, "data", "level.map"), "wb") as out:
        out.write(repetitive)

    with open(os.path.join(folder, "noise.bin"), "wb") as out:
        out.write(rng.randbytes(int(2_000_000 * scale)))


def file_paths(folder):
    """Every file below `folder`, in byte-wise name order."""
    paths = []
    for root, _, files in os.walk(folder):
        paths += [os.path.join(root, name) for name in files]
    return sorted(paths, key=os.fsencode)


def concatenated(folder):
    data = bytearray()
    for path in file_paths(folder):
        with open(path, "rb") as f:
            data += f.read()
    return bytes(data)


# ---- the other tools --------------------------------------------------------

def cpu_seconds(args, output_path):
    """Processor time (user + system) of one run of a command, its standard
    output sent to `output_path`."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    with open(output_path, "wb") as out:
        subprocess.run(args, check=True, stdout=out, stderr=subprocess.DEVNULL)
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    return (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)


def other_tools(build, folder, data, scratch):
    """lz4 -12, gzip -9 and zstd -19 on the same bytes, one thread each, timed
    by processor time as kva is: (method, output bytes, pack MB/s, expand MB/s).
    lz4 and zstd run through their libraries in reference_speed (the whole
    input as one buffer, no frame); gzip's format through the gzip tool and
    zlib's inflate in this process. Also lz4 -12 on each file alone, as an
    archive of one block per file must work (a file lz4 cannot shrink counted
    as stored): the bound that kva's format sets, beside the concatenation."""
    plain = os.path.join(scratch, "corpus.bin")
    with open(plain, "wb") as f:
        f.write(data)
    megabytes = len(data) / 1e6
    rows = []
    timer = os.path.join(build, "bench", "compression", "reference_speed")
    labels = {"lz4": "lz4 -12", "zstd": "zstd -19", "lz4-each": "lz4 -12 file by file"}
    for line in run([timer, plain, "0.2"]).stdout.decode().splitlines():
        name, size, pack, expand = line.split()
        rows.append((labels[name], int(size), float(pack), float(expand)))
    listing = os.path.join(scratch, "files.txt")
    with open(listing, "w") as f:
        f.write("".join(path + "\n" for path in file_paths(folder)))
    name, size, pack, expand = run([timer, "--each", listing, "0.2"]).stdout.decode().split()
    rows.insert(1, (labels[name], int(size), float(pack), float(expand)))
    gz = os.path.join(scratch, "corpus.gz")
    pack = min(cpu_seconds(["gzip", "-9", "-n", "-c", plain], gz) for _ in range(PACK_RUNS))
    with open(gz, "rb") as f:
        packed = f.read()
    unpack = float("inf")
    for _ in range(3):
        start = time.process_time()
        zlib.decompress(packed, 31)
        unpack = min(unpack, time.process_time() - start)
    rows.insert(2, ("gzip -9", len(packed), megabytes / pack, megabytes / max(unpack, 1e-6)))
    return rows


# ---- our side ---------------------------------------------------------------

# Packing runs per level and per tool, of which the fastest counts: a single
# run varies by up to a sixth, enough to swap neighbouring levels. The levels
# take turns, so that a slow spell of the machine slows one run of several
# levels rather than every run of one. reference_speed does as many.
PACK_RUNS = 2


def kva_rows(build, folder, scratch, levels):
    kva = os.path.join(build, "tools", "kva", "kva")
    timer = os.path.join(build, "bench", "compression", "kva_expand_speed")
    rows = []
    seconds = {level: float("inf") for level in levels}
    for _ in range(PACK_RUNS):
        for level in levels:
            archive = os.path.join(scratch, f"level{level}.K-VA")
            before = resource.getrusage(resource.RUSAGE_CHILDREN)
            run([kva, "pack", folder, archive, "--level", str(level)])
            after = resource.getrusage(resource.RUSAGE_CHILDREN)
            # Processor time of all threads, comparable with the other tools' one-thread speeds.
            seconds[level] = min(seconds[level], (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime))
    # Expansion likewise: timed PACK_RUNS times, the levels taking turns, the
    # fastest counting (reference_speed times lz4 and zstd twice too).
    speed, delivered = {level: 0.0 for level in levels}, {}
    for _ in range(PACK_RUNS):
        for level in levels:
            archive = os.path.join(scratch, f"level{level}.K-VA")
            out_bytes, _, this_speed = run([timer, archive, "0.2"]).stdout.split()
            speed[level], delivered[level] = max(speed[level], float(this_speed)), int(out_bytes)
    for level in levels:
        archive = os.path.join(scratch, f"level{level}.K-VA")
        rows.append((f"kva pack --level {level}", os.path.getsize(archive),
                     delivered[level] / seconds[level] / 1e6, speed[level]))
    return rows


def first_frame(build, media, archive, scratch):
    """Start to first presented frame (the process quits after frame 1): the
    best wall time of five runs, and the processor time of that run."""
    runner = os.path.join(build, "tools", "tessel-headless", "tessel-headless")
    if not os.path.exists(runner):
        return None
    results = {}
    for kind in ("archive", "loose"):
        game = os.path.join(scratch, "game-" + kind)
        os.makedirs(game, exist_ok=True)
        if kind == "archive":
            shutil.copy(archive, os.path.join(game, "media.K-VA"))
        else:
            shutil.copytree(media, os.path.join(game, "media"))
        environment = dict(os.environ, SDL_VIDEODRIVER="dummy", SDL_AUDIODRIVER="dummy")
        run([runner, "--frames", "1"], cwd=game, env=environment)  # the player's files are made on the first run
        best = None
        for _ in range(5):
            before = resource.getrusage(resource.RUSAGE_CHILDREN)
            start = time.perf_counter()
            run([runner, "--frames", "1"], cwd=game, env=environment)
            wall = time.perf_counter() - start
            after = resource.getrusage(resource.RUSAGE_CHILDREN)
            cpu = (after.ru_utime - before.ru_utime) + (after.ru_stime - before.ru_stime)
            if best is None or wall < best[0]:
                best = (wall, cpu)
        results[kind] = (best[0] * 1000, best[1] * 1000)
    return results


def curve_line(corpus, ours):
    """Whether every level is on the curve: none packs slower and larger than
    another."""
    off = [(a[0], b[0]) for a in ours for b in ours if a[2] < b[2] and a[1] > b[1]]
    if not off:
        return f"{corpus}: every level on the curve, met"
    pairs = "; ".join(f"{a.split()[-1]} slower and larger than {b.split()[-1]}" for a, b in off)
    return f"{corpus}: every level on the curve, NOT met (level {pairs})"


def goal_line(corpus, level, best, lz4, lz4_each):
    """The goals for the top level, each met or not, with its ratio: size at
    most lz4 -12's, packing at most twice its processor time, expansion at
    least half its speed."""
    _, size, pack, expand = best
    size_ratio, time_ratio = size / lz4[1], lz4[2] / pack
    verdict = lambda ok, why: "met" if ok else f"NOT met ({why})"
    return (f"{corpus}: level {level} size {size_ratio:.3f}x lz4 -12's, "
            f"{verdict(size_ratio <= 1, f'{size_ratio:.3f} > 1; {size / lz4_each[1]:.3f}x lz4 -12 file by file')}; "
            f"pack processor time {time_ratio:.2f}x lz4 -12's, {verdict(time_ratio <= 2, f'{time_ratio:.2f} > 2')}; "
            f"expansion {expand:.0f} MB/s vs half of lz4's {lz4[3] / 2:.0f} MB/s, "
            f"{verdict(expand >= lz4[3] / 2, f'{expand / lz4[3]:.2f} of it')}")


def main():
    if len(sys.argv) < 2:
        print(__doc__, file=sys.stderr)
        return 2
    build = os.path.abspath(sys.argv[1])
    quick = "--quick" in sys.argv[2:]
    json_path = sys.argv[sys.argv.index("--json") + 1] if "--json" in sys.argv[2:-1] else None
    levels = [1, 5, 9] if quick else LEVELS
    for tool in ("lz4", "gzip", "zstd"):
        if shutil.which(tool) is None:
            print(f"compression_figures: {tool} is not installed", file=sys.stderr)
            return 1

    table, checks, first_frame_ms = [], [], {}
    with tempfile.TemporaryDirectory(prefix="kva-figures-") as scratch:
        corpora = []
        media = os.path.join(build, "media")
        if os.path.isdir(media):
            corpora.append(("media", media))
        synthetic = os.path.join(scratch, "synthetic")
        make_synthetic(synthetic, 4 if quick else 8)
        corpora.append(("synthetic", synthetic))
        mixed = os.path.join(scratch, "mixed")
        run([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)), "make_mixed_corpus.py"),
             mixed, str(MIXED_QUICK_MB if quick else MIXED_MB)])
        corpora.append(("mixed", mixed))

        for name, folder in corpora:
            data = concatenated(folder)
            work = os.path.join(scratch, "work-" + name)
            os.makedirs(work)
            ours = kva_rows(build, folder, work, levels)
            theirs = other_tools(build, folder, data, work)
            for label, size, pack, expand in ours + theirs:
                table.append((name, len(data), label, size, pack, expand))
            checks.append(goal_line(name, levels[-1], ours[-1], theirs[0], theirs[1]))
            checks.append(curve_line(name, ours))
            if name == "media":
                frames = first_frame(build, media, os.path.join(work, f"level{levels[-1]}.K-VA"), scratch)
                if frames:
                    first_frame_ms = {kind: {"wall": wall, "cpu": cpu} for kind, (wall, cpu) in frames.items()}
                    for kind, (wall, cpu) in frames.items():
                        checks.append(f"first frame from {kind}: {wall:.0f} ms ({cpu:.0f} ms of processor time) "
                                      f"({'met' if wall <= 150 else 'NOT met'}: at most 150 ms)")

    print(f"{'corpus':<10} {'bytes':>10}  {'method':<21} {'output':>10} {'ratio':>7} {'pack MB/s':>10} {'expand MB/s':>12}")
    for name, size, label, out, pack, expand in table:
        pack_text = f"{pack:10.1f}" if pack is not None else f"{'-':>10}"
        print(f"{name:<10} {size:>10}  {label:<21} {out:>10} {size / out:7.3f} {pack_text} {expand:12.0f}")
    print("kva output is the whole archive (tables included); expansion is every entry out of memory, stored ones copied.")
    print("other tools: the same files concatenated in name order, one thread; lz4 and zstd through their libraries, gzip through zlib;")
    print("lz4 -12 file by file: each file compressed alone (stored when lz4 does not shrink it), as one block per file must be.")
    print("pack MB/s: input bytes per second of processor time.")
    for line in checks:
        print(line)
    if json_path:
        with open(json_path, "w") as out:
            json.dump({"rows": [{"corpus": name, "bytes": size, "method": label, "output": out_bytes,
                                 "pack_mbps": pack, "expand_mbps": expand}
                                for name, size, label, out_bytes, pack, expand in table],
                       "first_frame_ms": first_frame_ms, "checks": checks}, out, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
