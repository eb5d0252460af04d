#!/usr/bin/env python3
"""The view keys in a real session on the whole-school file (bench/make_school.py: 2,000
students with 15 courses each): the program under its own Xvfb, keys pressed with xdotool.
Each figure is the wall time from the key press until the program and the X server have
done all their work (both idle), for F8, F9, F10 and F7 from the welcome page and F3 from
the welcome page, the first time after the file was opened, then again (medians of the
later rounds), and the first time after a restart on the settings the first run left. Printed in milliseconds and as a ratio to the time of painting an empty
view of the same size in the same run: the welcome page replaced by a blank page of the
workspace's size, measured the same way, so the X round trip and the idle detection are
in the yardstick as well.

  bench/view_keys_session.py BUILD_DIR [ROUNDS]     (ROUNDS: 5 unless given)

The blank view is the program's own: with GRADELUX_BENCH_BLANK_VIEW=1 in its environment,
Umschalt+F5 shows an empty page. Builds nothing; prints, asserts nothing."""

import os
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "session"))


def main():
    build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 5
    os.environ["GRADELUX_BUILD_DIR"] = build
    import gradelux_session as gs  # noqa: E402  (reads the build folder when imported)

    work = tempfile.mkdtemp(prefix="gradelux-view-keys-")
    json_path = os.path.join(work, "school.json")
    mym = os.path.join(work, "school.mym")
    subprocess.run([sys.executable, os.path.join(HERE, "make_school.py"), json_path], check=True)
    gs.tool("pack", json_path, mym)

    def timed(s, key):
        """Wall ms from the key until program and X server are idle (50 ms quiet)."""
        s.idle(2.0, quiet=0.3)
        start = time.monotonic()
        s.xdo("key", "--clearmodifiers", key)
        pids = [s.proc.pid, s.xvfb.pid]
        gs.wait_idle(pids, 30.0, quiet=0.05)
        return (time.monotonic() - start - 0.05) * 1000.0

    keys = [("F8 Klassen", "F8"), ("F9 Schüler", "F9"), ("F10 Fächer", "F10"),
            ("F7 Offene Einträge", "F7"), ("F3 vom Willkommen", "F3")]
    first, again, later, floor = {}, {}, {k: [] for k, _ in keys}, []

    def round_of(s, into):
        for name, key in keys:
            timed(s, "F5")
            floor.append(timed(s, "shift+F5"))  # a blank page instead of the welcome page
            timed(s, "F5")
            ms = timed(s, key)
            if isinstance(into, dict):
                into[name] = ms
            else:
                later[name].append(ms)

    with gs.Session(mym, env={"GRADELUX_BENCH_BLANK_VIEW": "1"}) as s:
        s.settle(5.0)
        round_of(s, first)
        for _ in range(rounds):
            round_of(s, None)
        s.quit(answer="n")
        # The program again, with the settings the first run left (grid layouts).
        s.restart()
        s.settle(5.0)
        round_of(s, again)
        s.quit(answer="n")
    yardstick = statistics.median(floor)
    print(f"\n{'key (from welcome)':<20} {'first ms':>9} {'ratio':>6} {'later ms':>9} {'ratio':>6}"
          f" {'restart ms':>11} {'ratio':>6}")
    for name, _ in keys:
        m = statistics.median(later[name])
        print(f"{name:<20} {first[name]:>9.0f} {first[name] / yardstick:>6.1f} {m:>9.0f} "
              f"{m / yardstick:>6.1f} {again[name]:>11.0f} {again[name] / yardstick:>6.1f}")
    print(f"{'floor':<22} {yardstick:>10.0f} ms (a blank view of the workspace's size, shown "
          f"and painted; median of {len(floor)})")


if __name__ == "__main__":
    main()
