#!/usr/bin/env python3
"""Whole-process figures of the game, each paired in the same run against a floor built from this
repository, so a busy machine slows both sides of a pair alike. Prints each figure, its floor and
the median of the per-pair ratios.

  startup   start to the first presented frame and peak memory: the game's first frame against
            grainfall_bare_window (SDL + a GL context, one clear, one present)
  static    CPU of the whole process (all threads) and of its main thread over 10 s on the menu,
            with peak memory, against the bare window waiting on its events; the game's menu is
            captured at the start and at the end of those 10 s and the two pictures compared
  commit    the store's commit of the 4 KB record against a bare 4 KB pwrite + fdatasync
  session   resident memory over a scripted session of play (--minutes, default 10), with the
            process's mappings (smaps) summed by kind once a minute and each mapping that grew
  session-timed  the same over whole Timed games played one after another

Run under a display (xvfb-run -a scripts/bench process ...). Usage:
  bench_process.py BUILD_DIR [startup|static|commit|session|session-timed ...] [--pairs N] [--minutes M]
"""
import os
import random
import shutil
import sqlite3
import statistics
import subprocess
import sys
import tempfile
import time

TICK = os.sysconf("SC_CLK_TCK")


def seed_menu_player(data_dir, stats='{"isFirstPlay":false}'):
    """A player who answered the consent question and has played before: the app opens on the menus."""
    os.makedirs(data_dir, exist_ok=True)
    db = sqlite3.connect(os.path.join(data_dir, "settings.db"))
    db.execute("PRAGMA journal_mode = WAL")
    db.execute("CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY NOT NULL, type INTEGER NOT NULL, value)")
    rows = [("ads-consent", 0, 1), ("open", 0, 1), ("game-stats", 2, stats)]
    db.executemany("INSERT OR REPLACE INTO settings(key, type, value) VALUES(?, ?, ?)", rows)
    db.commit()
    db.close()


def cpu_ticks(pid, tid=None):
    path = f"/proc/{pid}/stat" if tid is None else f"/proc/{pid}/task/{tid}/stat"
    with open(path) as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return int(fields[11]) + int(fields[12])  # utime + stime (fields 14 and 15)


def wait_rusage(proc):
    _, status, usage = os.wait4(proc.pid, 0)
    proc.returncode = status
    return usage


def median(values):
    return statistics.median(values) if values else float("nan")


def report(name, unit, game, floor, ratios, fmt="{:.1f}"):
    g, f, r = median(game), median(floor), median(ratios)
    print(f"{name}: {fmt.format(g)} {unit}, floor {fmt.format(f)} {unit}, ratio {r:.2f} "
          f"(median of {len(ratios)} pairs; ratio min {min(ratios):.2f}, max {max(ratios):.2f})")


def first_frame(cmd, env):
    """Milliseconds from the spawn to the first presented frame, and peak RSS in MB."""
    start = time.monotonic_ns()
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    out = proc.stdout.read().decode()
    usage = wait_rusage(proc)
    for line in out.splitlines():
        if line.startswith("first-frame-ns "):
            return (int(line.split()[1]) - start) / 1e6, usage.ru_maxrss / 1024
    raise RuntimeError(f"no first frame from {cmd[0]}: {out[-400:]}")


def bench_startup(build, pairs, data_dir):
    env = dict(os.environ, GRAINFALL_BENCH_FIRST_FRAME="1")
    game_cmd = [f"{build}/grainfall", "--data-dir", data_dir, "--frames", "1"]
    bare_cmd = [f"{build}/grainfall_bare_window"]
    first_frame(game_cmd, env)  # warm-up: files in the page cache for both
    first_frame(bare_cmd, env)
    g_ms, b_ms, ratios, g_rss, b_rss = [], [], [], [], []
    for n in range(pairs):
        # The order alternates pair by pair: whichever program runs second finds the other's
        # files, caches and the X server warmer, so a fixed order would favour one side.
        if n % 2 == 0:
            gm, gr = first_frame(game_cmd, env)
            bm, br = first_frame(bare_cmd, env)
        else:
            bm, br = first_frame(bare_cmd, env)
            gm, gr = first_frame(game_cmd, env)
        g_ms.append(gm)
        b_ms.append(bm)
        ratios.append(gm / bm)
        g_rss.append(gr)
        b_rss.append(br)
    report("start to first presented frame", "ms", g_ms, b_ms, ratios)
    report("peak RSS at the first frame", "MB", g_rss, b_rss, [g / b for g, b in zip(g_rss, b_rss)])


def watch_cpu(procs, settle, seconds):
    """CPU seconds of each process (all threads, main thread) over `seconds` after `settle`."""
    time.sleep(settle)
    before = [(cpu_ticks(p.pid), cpu_ticks(p.pid, p.pid)) for p in procs]
    time.sleep(seconds)
    after = [(cpu_ticks(p.pid), cpu_ticks(p.pid, p.pid)) for p in procs]
    return [((a[0] - b[0]) / TICK, (a[1] - b[1]) / TICK) for a, b in zip(after, before)]


def same_picture(a, b):
    with open(a, "rb") as fa, open(b, "rb") as fb:
        return fa.read() == fb.read()


def bench_static(build, pairs, data_dir, work):
    # Start-up scene: at least 5 s; then the menu settles. CPU is counted over the next 10 s, and
    # the menu is captured at the start and at the end of them.
    settle, seconds = 7.0, 10.0
    script = os.path.join(work, "idle.txt")
    shots = [os.path.join(work, "menu-at-once.png"), os.path.join(work, "menu-after-10s.png")]
    with open(script, "w") as f:
        f.write(f"wait {settle - 0.3:.1f}\nscreenshot {shots[0]}\nwait {seconds:.1f}\nscreenshot {shots[1]}\n"
                f"wait 1\nquit\n")
    game_cmd = [f"{build}/grainfall", "--data-dir", data_dir, "--script", script]
    bare_cmd = [f"{build}/grainfall_bare_window", "--seconds", f"{settle + seconds + 1:.0f}"]
    g_all, g_main, b_all, ratios, g_rss, b_rss, same = [], [], [], [], [], [], 0
    for _ in range(pairs):
        # Side by side, so both see the same load.
        game = subprocess.Popen(game_cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        bare = subprocess.Popen(bare_cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        (ga, gm), (ba, _) = watch_cpu([game, bare], settle, seconds)
        g_rss.append(wait_rusage(game).ru_maxrss / 1024)
        b_rss.append(wait_rusage(bare).ru_maxrss / 1024)
        g_all.append(100 * ga / seconds)
        g_main.append(100 * gm / seconds)
        b_all.append(100 * ba / seconds)
        ratios.append((ga + 1 / TICK) / (ba + 1 / TICK))  # a tick each side: a floor of zero stays finite
        if all(os.path.exists(s) for s in shots) and same_picture(*shots):
            same += 1
        for s in shots:
            if os.path.exists(s):
                os.remove(s)
    print(f"static menu CPU, all threads: {median(g_all):.2f}% of one core over {seconds:.0f} s "
          f"(min {min(g_all):.2f}, max {max(g_all):.2f}); main thread {median(g_main):.2f}%; "
          f"floor {median(b_all):.2f}%; ratio (one tick added each side) {median(ratios):.2f}; {pairs} pairs")
    print(f"menu picture unchanged after {seconds:.0f} s idle: {same} of {pairs} runs")
    report("peak RSS on the static menu", "MB", g_rss, b_rss, [g / b for g, b in zip(g_rss, b_rss)])


def bench_commit(build, pairs):
    for extra in ([], ["--writer-thread"]):
        cmd = [f"{build}/grainfall_commit_bench", "--pairs", str(max(pairs, 200))] + extra
        print(subprocess.run(cmd, check=True, capture_output=True, text=True).stdout, end="")


def bench_session(build, minutes, data_dir, work, timed=False):
    """Resident memory while a script plays game after game for `minutes`."""
    script = os.path.join(work, "session.txt")
    # The player has met the four power-ups, so no introduction holds the pieces. Taps Play, then
    # drags from each tray slot to places on the board drawn from a fixed seed (a locked piece or
    # one that does not fit goes back); the back key twice leaves a finished game's end screen for
    # the menus, or opens and closes the leave question of a running one. Positions are those the
    # 720x1280 window reports in its state (menus.pixels.play, game.traySlotPixels, the board).
    # Timed: the carousel's next page, then Timed games one after another, each dragged at until
    # its minute runs out; the back key then leaves its end screen for the menus, where Play (its
    # replace-the-board question confirmed when it asks) starts the next. Every round is a whole
    # game: its start, the clock, the end screen and the way back.
    session_dir = os.path.join(work, "session-data")
    seed_menu_player(session_dir, '{"isFirstPlay":false,"powerUps":[1,1,1,1]}')
    rnd = random.Random(18)
    lines = ["wait 5.5"]
    if timed:
        lines += ["tap 660 667", "wait 0.6"]
        for _ in range(int(minutes * 60 / 70) + 1):  # a game is about 70 s of script
            lines += ["tap 360 1090", "wait 0.5", "tap 220 757", "wait 0.5"]
            for _ in range(22):
                for x in (161, 360, 559):
                    lines += [f"drag {x} 1194 {rnd.randrange(120, 600)} {rnd.randrange(320, 800)} 0.5", "wait 0.5"]
            lines += ["key Escape", "wait 0.5"]
    else:
        rounds = int(minutes * 60 / 3.8)  # a round is about 3.8 s of script
        for _ in range(rounds):
            lines += ["tap 360 1090", "wait 0.5"]
            for _ in range(3):
                for x in (161, 360, 559):
                    lines += [f"drag {x} 1194 {rnd.randrange(120, 600)} {rnd.randrange(320, 800)} 0.2", "wait 0.1"]
            lines += ["key Escape", "wait 0.3", "key Escape", "wait 0.3"]
    lines.append("quit")
    with open(script, "w") as f:
        f.write("\n".join(lines) + "\n")
    data_dir = session_dir
    game = subprocess.Popen([f"{build}/grainfall", "--data-dir", data_dir, "--script", script],
                            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    samples, maps = [], []  # (seconds, RSS MB); (seconds, smaps by mapping) once a minute
    start = time.monotonic()
    while game.poll() is None and time.monotonic() - start < minutes * 60 + 30:
        try:
            now = time.monotonic() - start
            with open(f"/proc/{game.pid}/status") as f:
                rss = next(int(l.split()[1]) for l in f if l.startswith("VmRSS:")) / 1024
            if not maps or now - maps[-1][0] >= 60:
                maps.append((now, smaps_by_mapping(game.pid)))
            samples.append((now, rss))
        except (OSError, StopIteration):
            break
        time.sleep(5)
    if game.poll() is None:
        game.terminate()
    game.wait()
    after_minute = [r for t, r in samples if t >= 60]
    if not after_minute:
        print("session: too short to report")
        return
    print(f"session of {minutes:g} min: RSS at 1 min {after_minute[0]:.1f} MB, at the end {samples[-1][1]:.1f} MB, "
          f"peak after 1 min {max(after_minute):.1f} MB, growth after the first minute "
          f"{max(after_minute) - after_minute[0]:.1f} MB")
    report_mapping_growth(maps)


def smaps_by_mapping(pid):
    """Rss and private dirty kB of a process summed by what is mapped: a file, [heap], [stack], or
    anonymous memory (the allocator's arenas and thread stacks, the GL driver's buffers)."""
    groups, name = {}, None
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            head = line.split(None, 5)
            if "-" in head[0] and not head[0].endswith(":"):
                name = head[5].strip() if len(head) > 5 else "[anonymous]"
                groups.setdefault(name, [0, 0])
            elif head[0] == "Rss:":
                groups[name][0] += int(head[1])
            elif head[0] == "Private_Dirty:":
                groups[name][1] += int(head[1])
    return groups


def report_mapping_growth(maps):
    """Each minute's Rss by kind, then every mapping whose Rss moved by 256 kB or more from the
    first minute to the end."""
    after = [(t, g) for t, g in maps if t >= 60]
    if len(after) < 2:
        return
    for t, g in maps:
        heap, anon = g.get("[heap]", [0])[0], g.get("[anonymous]", [0])[0]
        files = sum(v[0] for k, v in g.items() if k.startswith("/"))
        print(f"  at {t / 60:4.1f} min: heap {heap / 1024:6.1f} MB, anonymous {anon / 1024:6.1f} MB, "
              f"files {files / 1024:6.1f} MB")
    first, last = after[0][1], after[-1][1]
    moved = sorted(((last.get(k, [0, 0])[0] - first.get(k, [0, 0])[0], k) for k in set(first) | set(last)),
                   reverse=True)
    for kb, name in moved:
        if abs(kb) >= 256:
            print(f"  {name}: {kb / 1024:+.1f} MB Rss from {after[0][0] / 60:.1f} to {after[-1][0] / 60:.1f} min")


def main(argv):
    build = argv[0]
    wanted, pairs, minutes = [], 20, 10.0
    i = 1
    while i < len(argv):
        if argv[i] == "--pairs":
            pairs, i = int(argv[i + 1]), i + 2
        elif argv[i] == "--minutes":
            minutes, i = float(argv[i + 1]), i + 2
        else:
            wanted.append(argv[i])
            i += 1
    wanted = wanted or ["startup", "static", "commit"]
    if "DISPLAY" not in os.environ and set(wanted) - {"commit"}:
        sys.exit("bench_process: needs a display (xvfb-run -a scripts/bench process)")
    work = tempfile.mkdtemp(prefix="grainfall-bench-")
    try:
        data_dir = os.path.join(work, "data")
        seed_menu_player(data_dir)
        for w in wanted:
            if w == "startup":
                bench_startup(build, pairs, data_dir)
            elif w == "static":
                bench_static(build, pairs, data_dir, work)
            elif w == "commit":
                bench_commit(build, pairs)
            elif w in ("session", "session-timed"):
                bench_session(build, minutes, data_dir, work, timed=w == "session-timed")
            else:
                sys.exit(f"bench_process: unknown figure {w}")
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main(sys.argv[1:])
