#!/usr/bin/env python3
"""Both programs answer --help and --version on the terminal, without a
display and without starting a window; an unknown option is a German usage
error with exit status 2."""

import os
import subprocess
import tempfile
import unittest

PROGRAM = os.environ.get("GRADELUX_PROGRAM", "gradelux")
TOOL = os.environ.get("GRADELUX_TOOL", "gradelux-tool")
VERSION = os.environ.get("GRADELUX_VERSION", "")


class CommandLineTest(unittest.TestCase):
    def run_program(self, program, *args):
        with tempfile.TemporaryDirectory() as home:
            # No display at all: an answer that needed a window would fail.
            env = {"PATH": os.environ.get("PATH", "/usr/bin:/bin"), "HOME": home,
                   "XDG_RUNTIME_DIR": home, "XDG_CONFIG_HOME": home, "XDG_DATA_HOME": home,
                   "LANG": "C.UTF-8"}
            return subprocess.run([program, *args], env=env, capture_output=True, text=True,
                                  timeout=30)

    def test_answers(self):
        cases = [
            (PROGRAM, ["--help"], 0, "Aufruf: gradelux", "stdout"),
            (PROGRAM, ["-h"], 0, "--version", "stdout"),
            (PROGRAM, ["--version"], 0, f"Gradelux {VERSION}", "stdout"),
            (PROGRAM, ["-v"], 0, f"Gradelux {VERSION}", "stdout"),
            (PROGRAM, ["--frobnicate"], 2, "Unbekannte Option „--frobnicate“", "stderr"),
            (PROGRAM, ["-x", "Datei.mym"], 2, "Unbekannte Option „-x“", "stderr"),
            (TOOL, ["--version"], 0, f"gradelux-tool {VERSION}", "stdout"),
        ]
        for program, args, code, text, stream in cases:
            with self.subTest(program=os.path.basename(program), args=args):
                r = self.run_program(program, *args)
                self.assertEqual(r.returncode, code, r.stderr)
                self.assertIn(text, getattr(r, stream))

    def test_help_is_german_and_complete(self):
        out = self.run_program(PROGRAM, "--help").stdout
        for word in ("Optionen:", "diese Hilfe ausgeben", "die Version ausgeben", "DATEI.mym"):
            self.assertIn(word, out)


if __name__ == "__main__":
    unittest.main()
