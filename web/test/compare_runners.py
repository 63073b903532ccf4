#!/usr/bin/env python3
"""Plays each run of runs/ in the native runner and in the runner built for the browser's engine
(under node), and holds the two to the same bytes: trace, sound log and every dumped frame. Also
times both on the longest run (frame bodies per second of wall time, best of a few tries).

    compare_runners.py NATIVE_RUNNER WASM_RUNNER_JS ARCHIVE OUT_DIR

Prints one line per run and `N passed, N failed`; writes OUT_DIR/runner-figures.json."""
import json, os, shutil, subprocess, sys, tempfile, time

HERE = os.path.dirname(os.path.realpath(__file__))


def run_args(script):
    for line in open(script):
        if line.startswith("# args:"):
            return line.split(":", 1)[1].split()
    raise SystemExit(f"{script}: no '# args:' line")


def play(command, archive, script, args, folder):
    os.makedirs(folder)
    shutil.copy(archive, os.path.join(folder, "media.K-VA"))
    shutil.copy(script, os.path.join(folder, "script.txt"))
    started = time.monotonic()
    done = subprocess.run([*command, *args, "--script", "script.txt", "--trace", "trace.txt",
                           "--sound-log", "sound.txt", "--dump", "dump", "--frames-per-second"],
                          cwd=folder, capture_output=True, text=True)
    wall = time.monotonic() - started
    if done.returncode != 0:
        raise RuntimeError(f"{' '.join(command)} failed ({done.returncode}): {done.stderr.strip()[-500:]}")
    rate = None
    for line in done.stdout.splitlines():
        if "frames per second" in line:
            rate = float(line.split()[0])
    return wall, rate


def files(folder):
    found = {}
    for name in ("trace.txt", "sound.txt"):
        found[name] = open(os.path.join(folder, name), "rb").read()
    dump = os.path.join(folder, "dump")
    for name in sorted(os.listdir(dump)):
        found["dump/" + name] = open(os.path.join(dump, name), "rb").read()
    return found


def main():
    native, wasm_js, archive, out = (os.path.abspath(p) for p in sys.argv[1:5])
    os.makedirs(out, exist_ok=True)
    # emscripten 3.1.6 would fetch() its .wasm by path under a node that has fetch.
    wasm = ["node", "--no-experimental-fetch", wasm_js]
    passed = failed = 0
    figures = {"runs": {}}
    work = tempfile.mkdtemp(prefix="tessel-runners-")
    try:
        for name in sorted(os.listdir(os.path.join(HERE, "runs"))):
            script = os.path.join(HERE, "runs", name)
            args = run_args(script)
            base = os.path.join(work, name)
            try:
                native_wall, _ = play([native], archive, script, args, base + "-native")
                wasm_wall, _ = play(wasm, archive, script, args, base + "-wasm")
                a, b = files(base + "-native"), files(base + "-wasm")
                differ = sorted(k for k in a.keys() | b.keys() if a.get(k) != b.get(k))
            except RuntimeError as error:
                differ = [str(error)]
            frames = sum(1 for _ in open(os.path.join(base + "-native", "trace.txt"))) if os.path.exists(
                os.path.join(base + "-native", "trace.txt")) else 0
            if differ:
                failed += 1
                print(f"FAIL {name}: differ in {', '.join(differ[:5])}")
            else:
                passed += 1
                print(f"ok   {name}: {frames} frame bodies, {len(a) - 2} frames dumped, same bytes")
            figures["runs"][name] = {"same": not differ, "frames": frames}
        # Speed: the frame body alone, both runners on the same run, best of three.
        script = os.path.join(HERE, "runs", "match.txt")
        args = run_args(script)
        rates = {}
        for label, command in (("native", [native]), ("wasm", wasm)):
            best = 0.0
            for attempt in range(3):
                _, rate = play(command, archive, script, args, os.path.join(work, f"speed-{label}-{attempt}"))
                best = max(best, rate or 0.0)
            rates[label] = best
        figures["frame_bodies_per_second"] = rates
        if rates["native"] and rates["wasm"]:
            figures["wasm_over_native_time"] = rates["native"] / rates["wasm"]
            print(f"frame bodies per second (match.txt, best of 3): native {rates['native']:.0f}, "
                  f"wasm under node {rates['wasm']:.0f}: the wasm frame body takes "
                  f"{figures['wasm_over_native_time']:.2f}x the native one")
    finally:
        shutil.rmtree(work, ignore_errors=True)
    with open(os.path.join(out, "runner-figures.json"), "w") as file:
        json.dump(figures, file, indent=1)
    print(f"{passed} passed, {failed} failed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
