#!/usr/bin/env python3
"""Whole-process figures of gradelux-tool on a whole school's data file (bench/make_school.py:
2,000 students with 15 courses each), each as a ratio to a yardstick timed in the same run:

  info          gradelux-tool info FILE.mym          vs  openssl enc -d -aes-128-cbc of the file
  dump          gradelux-tool dump FILE.mym          vs  the same openssl decryption
  pack          gradelux-tool pack DUMP.json OUT     vs  python3 json.load of the same JSON
  save (F2)     in process, from datafile_bench      vs  EVP encryption + the write
  peak memory   of info against the file, of pack against the JSON

The commands of a row run alternately, the order swapped every round; the figures are medians
over the rounds. Also checks that pack then dump of the dumped JSON gives the same bytes back.
Builds nothing; prints, asserts nothing.

  bench/tool_ratios.py BUILD_DIR [ROUNDS]      (ROUNDS: 11 unless given)
"""

import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "tools"))
import mymformat  # noqa: E402


def run(argv, stdout=subprocess.DEVNULL):
    """Wall time in seconds of one process."""
    start = time.perf_counter()
    proc = subprocess.Popen(argv, stdout=stdout, stderr=subprocess.PIPE)
    _, status, _ = os.wait4(proc.pid, 0)
    elapsed = time.perf_counter() - start
    err = proc.stderr.read()
    proc.stderr.close()
    proc.returncode = os.waitstatus_to_exitcode(status)
    if proc.returncode != 0:
        sys.exit("%s failed (%d): %s" % (" ".join(argv), proc.returncode, err.decode()))
    return elapsed


def alternate(commands, rounds):
    """Runs the named commands round by round, each round in the other order; returns the
    times by name."""
    times = {name: [] for name in commands}
    names = list(commands)
    for r in range(rounds + 1):
        order = names if r % 2 == 0 else names[::-1]
        for name in order:
            t = run(commands[name])
            if r > 0:  # the first round only warms the caches
                times[name].append(t)
    return times


def main():
    if len(sys.argv) not in (2, 3):
        sys.stderr.write(__doc__)
        return 2
    build = os.path.abspath(sys.argv[1])
    rounds = int(sys.argv[2]) if len(sys.argv) == 3 else 11
    tool = os.path.join(build, "src", "tools", "gradelux-tool")
    bench = os.path.join(build, "bench", "datafile_bench")
    work = tempfile.mkdtemp(prefix="tool_ratios.")
    try:
        school_json = os.path.join(work, "school.json")
        mym = os.path.join(work, "school.mym")
        dumped = os.path.join(work, "dump.json")
        subprocess.run([sys.executable, os.path.join(HERE, "make_school.py"), school_json],
                       check=True)
        subprocess.run([tool, "pack", school_json, mym], check=True)
        with open(dumped, "wb") as f:
            subprocess.run([tool, "dump", mym], stdout=f, check=True)
        size = os.path.getsize(mym)
        json_size = os.path.getsize(dumped)

        # pack then dump of the dump gives the same bytes back
        again = os.path.join(work, "again.mym")
        subprocess.run([tool, "pack", dumped, again], check=True)
        redumped = subprocess.run([tool, "dump", again], stdout=subprocess.PIPE,
                                  check=True).stdout
        with open(dumped, "rb") as f:
            same = f.read() == redumped
        # A child's peak memory includes what it inherited before exec: this
        # process stays small.
        del redumped

        # openssl takes complete blocks only; the tail (under 16 bytes) does not matter here
        key_iv = subprocess.run([sys.executable, mymformat.__file__, "key"], check=True,
                                stdout=subprocess.PIPE, text=True).stdout.split()
        key, iv = key_iv[0], key_iv[1]
        blocks = os.path.join(work, "cipher.blocks")
        with open(mym, "rb") as f, open(blocks, "wb") as g:
            data = f.read()
            g.write(data[:len(data) - len(data) % 16])
            del data
        openssl = ["openssl", "enc", "-d", "-aes-128-cbc", "-nopad", "-K", key, "-iv", iv,
                   "-in", blocks, "-out", "/dev/null"]
        load_json = [sys.executable, "-c",
                     "import json,sys; json.load(open(sys.argv[1], encoding='utf-8'))", dumped]
        out = os.path.join(work, "out.mym")
        times = alternate({
            "info": [tool, "info", mym],
            "dump": [tool, "dump", mym],
            "openssl": openssl,
            "pack": [tool, "pack", dumped, out],
            "json.load": load_json,
        }, rounds)
        med = {name: statistics.median(v) for name, v in times.items()}

        print("data file %d bytes (%.1f MiB), dump %d bytes (%.1f MiB); %d alternated rounds, "
              "medians" % (size, size / 2**20, json_size, json_size / 2**20, rounds))
        print("%-28s %10s %28s %10s %8s %s" % ("row", "tool", "yardstick", "ratio", "goal", ""))

        def row(name, tool_s, yard_name, yard_s, goal):
            ratio = tool_s / yard_s
            print("%-28s %8.1f ms %18s %6.1f ms %9.2fx %7s %s" % (
                name, tool_s * 1000, yard_name, yard_s * 1000, ratio, "<= %.1fx" % goal,
                "met" if ratio <= goal else "NOT MET"))

        row("info", med["info"], "openssl -d", med["openssl"], 2.0)
        row("dump to /dev/null", med["dump"], "openssl -d", med["openssl"], 5.0)
        row("pack of the dump", med["pack"], "json.load", med["json.load"], 0.4)

        if os.path.exists(bench):
            report = os.path.join(work, "bench.json")
            subprocess.run([bench, "--benchmark_filter=BM_Save", "--benchmark_out=" + report,
                            "--benchmark_out_format=json"], check=True, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            with open(report) as f:
                result = json.load(f)["benchmarks"][0]
            row("save (F2, in process)", result["save_ms"] / 1000, "encrypt+write",
                result["encrypt_write_ms"] / 1000, 2.5)
        else:
            print("save (F2, in process)        (build the target datafile_bench for this row)")

        # Peaks from a small launcher: a child of this process would count
        # this process's memory from before its exec.
        def peak(argv):
            launcher = ("import os, subprocess, sys\n"
                        "p = subprocess.Popen(sys.argv[1:], stdout=subprocess.DEVNULL)\n"
                        "print(os.wait4(p.pid, 0)[2].ru_maxrss)")
            return statistics.median(
                int(subprocess.run([sys.executable, "-c", launcher] + argv, check=True,
                                   stdout=subprocess.PIPE, text=True).stdout) for _ in range(3))
        info_peak = peak([tool, "info", mym])
        pack_peak = peak([tool, "pack", dumped, out])
        info_limit = (2 * size) / 1024 + 30 * 1024
        print("peak memory of info          %8.1f MiB  limit 2 x file + 30 MiB = %.1f MiB: %s" % (
            info_peak / 1024, info_limit / 1024, "met" if info_peak <= info_limit else "NOT MET"))
        print("peak memory of pack          %8.1f MiB  limit 2 x JSON = %.1f MiB: %s" % (
            pack_peak / 1024, 2 * json_size / 2**20,
            "met" if pack_peak * 1024 <= 2 * json_size else "NOT MET"))
        print("pack then dump of the dump gives the same bytes: %s" % ("yes" if same else "NO"))
    finally:
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
