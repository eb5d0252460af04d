#!/usr/bin/env python3
"""Runs one shard of a QTest program, so that a long test program can use
every core: the program's test functions and data rows (its -datatags list)
are dealt out in turn to COUNT shards, and this runs those of shard INDEX in
one process of the program.

    qtest_shard.py PROGRAM INDEX COUNT

Exits with the program's exit code.
"""
import subprocess
import sys


def cases(program):
    """Every 'function' or 'function:row' the program runs, in its order."""
    listing = subprocess.run([program, "-datatags"], capture_output=True, text=True, check=True)
    name = program.rsplit("/", 1)[-1]
    found = []
    for line in listing.stdout.splitlines():
        # "PROGRAM function" or "PROGRAM function row tag with spaces"
        if not line.startswith(name + " "):
            continue
        parts = line[len(name) + 1:].split(" ", 1)
        found.append(parts[0] if len(parts) == 1 else parts[0] + ":" + parts[1])
    return found


def main():
    program, index, count = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    mine = cases(program)[index::count]
    if not mine:
        print("no test cases in this shard", file=sys.stderr)
        return 1
    return subprocess.run([program, *mine]).returncode


if __name__ == "__main__":
    sys.exit(main())
