#!/usr/bin/env python3
"""fullscreen_cpu.py [--build DIR] [--seconds S] [--sizes WxH,...] [--json FILE]
                     [--screenshots DIR] [--skip-other] [--scenes title,match]
                     [--repeat N] [--keep DIR]

What presenting costs on a real display without a GPU driver: for each
screen size a fresh Xvfb with openbox, then one after the other on it
- Tessel in its window (start-up box: Yes), 2x = 1280 x 960,
- Tessel full screen (start-up box: No), on the title (a still picture),
- both again in a match, the ball in play (Space, then A to serve, again
  every 2 s),
- lbreakouthd (Debian's block-breaking game, a benchmark-only dependency:
  scripts/install-deps.sh --present-bench) full screen on its menu,
each left to settle (Tessel until its title stands), then measured for S seconds (15 by default): processor
time from /proc/PID/stat (all threads, so a renderer's worker threads count)
as a share of one core, the X server's share over the same time, and the
frames presented, counted outside the programs by bench/present's
LD_PRELOAD counter of SDL's presents (SDL_RenderPresent, and
SDL_UpdateWindowSurface(Rects) for Tessel's window pixels): frames per second, the share of
intervals within 15.5-17.5 ms, the longest interval. Both games get SDL's
dummy sound output, which takes samples at the real rate as a sound card
does (without a sound card the other game waits for ALSA). Prints a table per
size and the full-screen ratios the presenter is held to; --json keeps the
figures, --screenshots a PNG of the screen in each case, --keep the present
logs and the programs' error output.

--repeat N measures every case N times, in the opposite order on every other
round (window, full screen, ..., then ..., full screen, window), so that a
drift of the machine's load over the run weighs on both sides alike; the
table gives each figure's mean over the rounds with its lowest and highest,
and the ratios are those of the means. Intervals vary by a few percent from
one 20 s case to the next on a virtual machine: compare the window and full
screen over several rounds, not one.

The cases run one after another rather than at once, so that on a machine of
few cores neither program takes processor time from the other; figures are
compared only within one run. On a machine busy with other work, --nice -10
(as root) lets the X server and the measured program have the processor
first, so that frames are not lost to the load; the work each frame costs
stays the same. The script then runs in a session of its own, whose
scheduling group takes the same niceness (the kernel shares the processor
between sessions before it looks at a process's niceness).
"""
import argparse
import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TICKS = os.sysconf("SC_CLK_TCK")
TESSEL_TITLE = "^Tessel -Prototype-$"
# Frames until Tessel's title stands (it takes keys from frame 486 on).
TITLE_FRAMES = 500
OTHER_SETTLE_S = 4.0
# In a match: Space on the title starts one, A serves; a ball out of play is
# served again this often.
SERVE_EVERY_S = 2.0
MATCH_SETTLE_S = 3.0
STEADY_LOW_MS, STEADY_HIGH_MS = 15.5, 17.5


def cpu_seconds(pid):
    """utime + stime of a whole process (every thread), in seconds."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    # Fields 14 and 15 of stat; the split above starts at field 3.
    return (int(fields[11]) + int(fields[12])) / TICKS


def read_presents(path):
    try:
        with open(path) as f:
            return [int(line) / 1e9 for line in f if line.strip().isdigit()]
    except FileNotFoundError:
        return []


def xdotool(display, *args, check=False):
    try:
        result = subprocess.run(["xdotool", *args], env=dict(os.environ, DISPLAY=display),
                                capture_output=True, text=True, timeout=10)
    except subprocess.TimeoutExpired:
        return []
    if check and result.returncode != 0:
        raise RuntimeError(f"xdotool {' '.join(args)}: {result.stderr.strip()}")
    return result.stdout.split()


def wait_for(what, predicate, timeout, display=None):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = predicate()
        if value:
            return value
        time.sleep(0.1)
    if display:
        # What the screen held, for the record.
        subprocess.run(["xwininfo", "-root", "-tree"], env=dict(os.environ, DISPLAY=display), stdout=sys.stderr)
    raise RuntimeError(f"timed out waiting for {what}")


class Screen:
    """A private Xvfb of one size with openbox on it."""

    def __init__(self, width, height, nice):
        read_end, write_end = os.pipe()
        self.xvfb = subprocess.Popen(nice + ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24",
                                      "-nolisten", "tcp"], pass_fds=(write_end,), stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = f":{number}"
        self.openbox = subprocess.Popen(["openbox"], env=dict(os.environ, DISPLAY=self.display),
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        wait_for("openbox", lambda: xdotool(self.display, "search", "--class", "openbox") or
                 self.openbox.poll() is not None, 10)

    def screenshot(self, path):
        raw = path + ".xwd"
        subprocess.run(["xwd", "-root", "-silent", "-out", raw], env=dict(os.environ, DISPLAY=self.display), check=True)
        subprocess.run(["convert", raw, path], check=True)
        os.remove(raw)

    def close(self):
        for process in (self.openbox, self.xvfb):
            process.terminate()
            try:
                process.wait(5)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


UNMAPPED_SINCE = {}


def map_unmanaged(screen, name):
    """Asks again to map a top-level window of this name that has stayed
    unmapped for 5 s. SDL waits for its window to be mapped before it goes
    on, and on a heavily loaded machine the first request now and then comes
    to nothing; the program would wait for ever."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], env=dict(os.environ, DISPLAY=screen.display),
                          capture_output=True, text=True).stdout
    for line in tree.splitlines():
        # Direct children of the root (not framed by the window manager).
        found = re.match(r'     (0x[0-9a-f]+) "([^"]*)"', line)
        if not found or not re.search(name, found.group(2)):
            continue
        state = subprocess.run(["xwininfo", "-id", found.group(1)], env=dict(os.environ, DISPLAY=screen.display),
                               capture_output=True, text=True).stdout
        if "IsUnMapped" not in state:
            continue
        since = UNMAPPED_SINCE.setdefault((screen.display, found.group(1)), time.monotonic())
        if time.monotonic() - since > 5:
            xdotool(screen.display, "windowmap", found.group(1))
            print(f"  asked again to map {found.group(2)}'s window", file=sys.stderr)


def stop(process):
    if process.poll() is None:
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def measure(screen, process, log, seconds, keep_playing=None):
    """Processor shares and present figures over `seconds` from now;
    keep_playing, if any, is called every SERVE_EVERY_S seconds."""
    started_cpu, started_x = cpu_seconds(process.pid), cpu_seconds(screen.xvfb.pid)
    start = time.monotonic()
    end = start + seconds
    while time.monotonic() < end:
        if keep_playing:
            keep_playing()
        time.sleep(max(0.0, min(SERVE_EVERY_S, end - time.monotonic())))
    end = time.monotonic()
    if process.poll() is not None:
        raise RuntimeError("the program ended while it was measured")
    cpu, x_cpu = cpu_seconds(process.pid) - started_cpu, cpu_seconds(screen.xvfb.pid) - started_x
    presents = [t for t in read_presents(log) if start <= t <= end]
    intervals = [(b - a) * 1000 for a, b in zip(presents, presents[1:])]
    steady = sum(STEADY_LOW_MS <= i <= STEADY_HIGH_MS for i in intervals)
    return {
        "cpu_share": cpu / (end - start),
        "x_server_share": x_cpu / (end - start),
        "frames_per_s": len(intervals) / (presents[-1] - presents[0]) if len(presents) > 1 else 0.0,
        "steady_share": steady / len(intervals) if intervals else 0.0,
        "longest_ms": max(intervals, default=0.0),
        "seconds": end - start,
    }


def summarise(results):
    """Per (screen, case), in the order first measured: each figure's mean,
    lowest and highest over the rounds."""
    grouped = {}
    for r in results:
        grouped.setdefault((r["screen"], r["case"]), []).append(r)
    summary = {}
    for key, rounds in grouped.items():
        figures = {"output": rounds[0]["output"]}
        for name in ("cpu_share", "x_server_share", "frames_per_s", "steady_share", "longest_ms"):
            values = [r[name] for r in rounds]
            figures[name] = (sum(values) / len(values), min(values), max(values))
        summary[key] = figures
    return summary


def spread(figures, name, scale, digits):
    """A mean, with its lowest and highest when they differ."""
    mean, low, high = (v * scale for v in figures[name])
    text = f"{mean:.{digits}f}"
    return text if low == high else f"{text} ({low:.{digits}f}-{high:.{digits}f})"


def press(screen, key):
    """A key to Tessel's window."""
    for window in xdotool(screen.display, "search", "--onlyvisible", "--name", TESSEL_TITLE)[:1]:
        xdotool(screen.display, "windowfocus", "--sync", window, "key", key)


def run_tessel(screen, args, work, answer_key, name, scene):
    """Tessel in a fresh game folder, the start-up box answered with a key,
    on the title or in a match."""
    gamedir = os.path.join(work, name)
    subprocess.run([os.path.join(ROOT, "scripts", "prepare-gamedir.sh"), args.build, gamedir], check=True)
    # A settings file (of defaults): without one the player's layer shows its
    # first-start note over the picture for ten seconds, into the measurement.
    open(os.path.join(gamedir, "settings.ini"), "w").close()
    log = os.path.join(work, name + ".presents")
    env = dict(os.environ, DISPLAY=screen.display, LD_PRELOAD=args.present_clock, PRESENT_CLOCK_LOG=log,
               XDG_RUNTIME_DIR=os.path.join(work, "runtime"), SDL_AUDIODRIVER="dummy", HOME=os.path.join(work, "home"))
    env.pop("WAYLAND_DISPLAY", None)
    if args.renderer:
        env["SDL_RENDER_DRIVER"] = args.renderer
    process = subprocess.Popen(args.nice + [os.path.join(args.build, "tools", "tessel", "tessel")], cwd=gamedir, env=env,
                               stdout=subprocess.DEVNULL, stderr=open(os.path.join(work, name + ".err"), "w"))
    try:
        # The start-up box: the program's one window until the game's opens
        # (found by its class; its title is Japanese).
        box = wait_for("the start-up box", lambda: xdotool(screen.display, "search", "--onlyvisible", "--class",
                                                           "^tessel$"), 30)[0]

        def answered():
            # A key that reaches the box before it takes input is lost: press
            # again while the box stands.
            if xdotool(screen.display, "search", "--onlyvisible", "--name", TESSEL_TITLE):
                return True
            if process.poll() is not None:
                raise RuntimeError(f"tessel ended: see {name}.err")
            if box in xdotool(screen.display, "search", "--onlyvisible", "--class", "^tessel$"):
                xdotool(screen.display, "windowfocus", "--sync", box, "key", answer_key)
            else:
                map_unmanaged(screen, TESSEL_TITLE)
            time.sleep(0.5)
            return False

        wait_for("Tessel's window", answered, 90, screen.display)
        wait_for("Tessel's title", lambda: len(read_presents(log)) >= TITLE_FRAMES, 120)
        if scene == "match":
            press(screen, "space")
            time.sleep(MATCH_SETTLE_S)
            press(screen, "a")
            time.sleep(MATCH_SETTLE_S)
        return process, log
    except Exception:
        stop(process)
        raise


def run_other(screen, args, work, name):
    """lbreakouthd with a fresh home (its defaults: full screen, the menu)."""
    home = os.path.join(work, name + "-home")
    os.makedirs(home, exist_ok=True)
    # Debian installs it setgid games (for its score file), and the loader
    # ignores LD_PRELOAD for such a program: run a plain copy.
    program = os.path.join(work, "lbreakouthd")
    if not os.path.exists(program):
        shutil.copyfile(args.other, program)
        os.chmod(program, 0o755)
    log = os.path.join(work, name + ".presents")
    env = dict(os.environ, DISPLAY=screen.display, LD_PRELOAD=args.present_clock, PRESENT_CLOCK_LOG=log,
               XDG_RUNTIME_DIR=os.path.join(work, "runtime"), SDL_AUDIODRIVER="dummy", HOME=home)
    env.pop("WAYLAND_DISPLAY", None)
    process = subprocess.Popen(args.nice + [program], env=env, stdout=subprocess.DEVNULL,
                               stderr=open(os.path.join(work, name + ".err"), "w"))
    try:
        # Its window is up once it presents.
        def presenting():
            if len(read_presents(log)) >= 30:
                return True
            map_unmanaged(screen, "LBreakout")
            time.sleep(0.5)
            return False

        wait_for("lbreakouthd's first frames", presenting, 120)
        time.sleep(OTHER_SETTLE_S)
        return process, log
    except Exception:
        stop(process)
        raise


def window_size(screen, name):
    """WIDTHxHEIGHT of the top-level window of this name, from the X server."""
    tree = subprocess.run(["xwininfo", "-root", "-tree"], env=dict(os.environ, DISPLAY=screen.display),
                          capture_output=True, text=True).stdout
    for line in tree.splitlines():
        found = re.search(r'"([^"]*)": \(.*\)\s+(\d+)x(\d+)[+-]', line)
        if found and re.search(name, found.group(1)):
            return f"{found.group(2)}x{found.group(3)}"
    return "?"


def ensure_tools(args):
    """The other game, xwininfo and ImageMagick, from the benchmark's own package list."""
    wanted = ["xwininfo", "convert"] + ([] if args.skip_other else [args.other])
    if not all(shutil.which(tool) for tool in wanted):
        subprocess.run([os.path.join(ROOT, "scripts", "install-deps.sh"), "--present-bench"], check=True)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--build", default=os.path.join(ROOT, "build"))
    parser.add_argument("--seconds", type=float, default=15.0)
    parser.add_argument("--sizes", default="1920x1080,2560x1440")
    parser.add_argument("--json")
    parser.add_argument("--screenshots")
    parser.add_argument("--skip-other", action="store_true", help="measure Tessel only")
    parser.add_argument("--scenes", default="title,match",
                        help="where Tessel is measured: title (a still picture), match (the ball in play)")
    parser.add_argument("--renderer", help="SDL's render driver for Tessel (opengl, software, ...), else SDL's choice")
    parser.add_argument("--other", default="/usr/games/lbreakouthd")
    parser.add_argument("--nice", type=int, default=0, help="niceness of the X server and the measured programs")
    parser.add_argument("--repeat", type=int, default=1, help="rounds of every case, every other one in reverse order")
    parser.add_argument("--keep", help="a folder to keep the present logs and error output in")
    args = parser.parse_args()
    if args.nice != 0:
        if os.getsid(0) != os.getpid():
            os.setsid()
        with open("/proc/self/autogroup", "w") as f:
            f.write(str(args.nice))
    args.nice = ["nice", "-n", str(args.nice)]
    args.build = os.path.abspath(args.build)
    args.present_clock = os.path.join(args.build, "bench", "present", "libpresent_clock.so")
    for needed in (args.present_clock, os.path.join(args.build, "tools", "tessel", "tessel")):
        if not os.path.exists(needed):
            sys.exit(f"fullscreen_cpu: no {needed} (build first)")
    ensure_tools(args)
    if args.screenshots:
        os.makedirs(args.screenshots, exist_ok=True)

    with open("/proc/loadavg") as f:
        load_start = " / ".join(f.read().split()[:3])
    results = []
    if args.keep:
        work = os.path.abspath(args.keep)
        os.makedirs(work, exist_ok=True)
        if os.listdir(work):
            # The present logs are appended to: an earlier run's would mix in.
            sys.exit(f"fullscreen_cpu: {work} is not empty")
    else:
        work = tempfile.mkdtemp(prefix="fullscreen-cpu-")
    os.makedirs(os.path.join(work, "runtime"), mode=0o700)
    os.makedirs(os.path.join(work, "home"))
    try:
        for size in args.sizes.split(","):
            width, height = (int(v) for v in size.split("x"))
            screen = Screen(width, height, args.nice)
            try:
                cases = []
                for scene in args.scenes.split(","):
                    suffix = "" if scene == "title" else f", {scene}"
                    for label, key in (("Tessel, window", "Return"), ("Tessel, full screen", "n")):
                        cases.append((label + suffix, lambda n, key=key, scene=scene:
                                      run_tessel(screen, args, work, key, n, scene), TESSEL_TITLE, scene))
                if not args.skip_other:
                    cases.append(("lbreakouthd, full screen", lambda n: run_other(screen, args, work, n), "LBreakout",
                                  "title"))
                for round_number in range(args.repeat):
                    for label, start, title, scene in (cases if round_number % 2 == 0 else cases[::-1]):
                        name = (f"{size}-{label.split(',')[0].lower()}-{'window' if 'window' in label else 'full'}"
                                f"-{scene}" + (f"-{round_number + 1}" if args.repeat > 1 else ""))
                        process, log = start(name)
                        try:
                            keep_playing = (lambda: press(screen, "a")) if scene == "match" else None
                            figures = measure(screen, process, log, args.seconds, keep_playing)
                            figures.update(screen=size, case=label, output=window_size(screen, title),
                                           round=round_number + 1)
                            if args.screenshots:
                                shot = os.path.join(args.screenshots, name + ".png")
                                screen.screenshot(shot)
                                figures["screenshot"] = shot
                        finally:
                            stop(process)
                        results.append(figures)
                        print(f"  {size} {label} (round {round_number + 1}): {figures['cpu_share'] * 100:.1f}% of a "
                              f"core (X server {figures['x_server_share'] * 100:.1f}%), "
                              f"{figures['frames_per_s']:.1f} frames/s, "
                              f"{figures['steady_share'] * 100:.1f}% steady", file=sys.stderr)
            finally:
                screen.close()
    finally:
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
    with open("/proc/loadavg") as f:
        load_end = " / ".join(f.read().split()[:3])

    print(f"Load average at the start {load_start}, at the end {load_end}; {args.seconds:g} s per case; "
          f"niceness {args.nice[2]}.\n")
    print("| screen | what | its window | processor (share of one core) | X server | frames/s | "
          f"intervals {STEADY_LOW_MS}-{STEADY_HIGH_MS} ms | longest interval (ms) |")
    print("|---|---|---|---:|---:|---:|---:|---:|")
    summary = summarise(results)
    for (size, case), r in summary.items():
        print(f"| {size} | {case} | {r['output']} | {spread(r, 'cpu_share', 100, 1)} % | "
              f"{spread(r, 'x_server_share', 100, 1)} % | {r['frames_per_s'][0]:.1f} | "
              f"{spread(r, 'steady_share', 100, 1)} % | {r['longest_ms'][2]:.1f} |")
    print()
    if args.repeat > 1:
        print(f"Each figure: the mean of {args.repeat} rounds, the lowest and highest in brackets; "
              "the longest interval is the longest of all rounds.\n")
    for size in args.sizes.split(","):
        other = summary.get((size, "lbreakouthd, full screen"))
        for scene in args.scenes.split(","):
            suffix = "" if scene == "title" else f", {scene}"
            full, window = summary.get((size, "Tessel, full screen" + suffix)), summary.get((size, "Tessel, window" + suffix))
            if full and window:
                line = (f"{size} {scene}: full screen / window {full['cpu_share'][0] / window['cpu_share'][0]:.2f} "
                        f"(at most 1.3)")
                if other:
                    line += (f", full screen / lbreakouthd {full['cpu_share'][0] / other['cpu_share'][0]:.2f} "
                             "(at most 0.5)")
                line += (f"; steady intervals full screen {full['steady_share'][0] * 100:.1f} %, window "
                         f"{window['steady_share'][0] * 100:.1f} % (at least as many)")
                print(line)
    if args.json:
        with open(args.json, "w") as f:
            json.dump({"load_start": load_start, "load_end": load_end, "seconds": args.seconds, "cases": results}, f,
                      indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
