#!/usr/bin/env python3
"""The built manual against its Markdown sources, read back with pdftotext:
every chapter and section is in the PDF, in order, on the page that the
contents name for it, and every row of the shortcut table stands on one line
of its page.

Environment: GRADELUX_MANUAL (the PDF), GRADELUX_MANUAL_SOURCES (the folder
of the chapters)."""

import glob
import os
import re
import subprocess
import sys
import unicodedata
import unittest

MANUAL = os.environ.get("GRADELUX_MANUAL", "")
SOURCES = os.environ.get("GRADELUX_MANUAL_SOURCES", "")


def plain(text):
    """Text as a reader searches it: ligatures split, markup and runs of
    blanks gone."""
    text = unicodedata.normalize("NFKC", text)
    text = re.sub(r"[*`]", "", text)
    return " ".join(text.split())


def pages(*options):
    out = subprocess.run(["pdftotext", *options, MANUAL, "-"], check=True,
                         capture_output=True, text=True).stdout
    return [unicodedata.normalize("NFKC", p) for p in out.split("\f")]


def chapters():
    return sorted(glob.glob(os.path.join(SOURCES, "*.md")))


def headings():
    """(level, text) of every chapter and section, outside code blocks."""
    found, fenced = [], False
    for path in chapters():
        with open(path, encoding="utf-8") as f:
            for line in f:
                if line.startswith("```"):
                    fenced = not fenced
                m = re.match(r"(#{1,2}) (.+)", line)
                if m and not fenced:
                    found.append((len(m.group(1)), plain(m.group(2))))
    return found


def shortcut_rows():
    """The rows of the table in the chapter that lists the shortcuts."""
    path = next(p for p in chapters() if "tastenk" in os.path.basename(p))
    rows = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            cells = [plain(c) for c in line.strip().strip("|").split("|")]
            if line.startswith("|") and not set("".join(cells)) <= set("-: "):
                rows.append(cells)
    return rows[1:]  # without the header


@unittest.skipUnless(MANUAL and SOURCES, "GRADELUX_MANUAL and GRADELUX_MANUAL_SOURCES are needed")
class Manual(unittest.TestCase):
    def test_chapters_are_where_the_contents_say(self):
        text = [plain(p) for p in pages()]
        expected = headings()
        self.assertGreater(len([h for h in expected if h[0] == 1]), 8)
        # Page 1 is the title page, page 2 starts with the contents.
        self.assertIn("Handbuch für Lehrerinnen und Lehrer", text[0])
        self.assertTrue(text[1].startswith("Inhalt"), text[1][:80])
        # The contents may run over several pages; chapter one ends them.
        contents = plain(" ".join(pages("-layout")[1:4]))
        body_page = 2
        for level, title in expected:
            with self.subTest(title=title):
                listed = re.search(re.escape(title) + r" (\d+)", contents)
                self.assertIsNotNone(listed, "missing from the contents")
                page = int(listed.group(1))
                self.assertGreaterEqual(page, body_page, "pages out of order")
                self.assertIn(title, text[page - 1])
                if level == 1:  # a chapter starts its page
                    self.assertTrue(text[page - 1].startswith(title), text[page - 1][:80])
                body_page = page

    def test_every_view_and_its_keys_are_described(self):
        chapters = [title for level, title in headings() if level == 1]
        for title in ("Noten eingeben: Schüler für Schüler", "Klassenweise arbeiten",
                      "Fachweise arbeiten", "Listen exportieren", "Tastenkürzel"):
            self.assertIn(title, chapters)
        keys = {row[0] for row in shortcut_rows()}
        for key in ("F2", "F5", "F8", "F9", "F10", "Strg+E", "Strg+B", "Strg+Z", "Strg+Y",
                    "Alt+Pos1", "Alt+Pfeil links", "Alt+Pfeil rechts", "Alt+Ende",
                    "Alt+Pfeil runter", "F4", "Entf", "Esc", "Umschalt+F10"):
            self.assertIn(key, keys)

    def test_shortcut_table_rows_stay_together(self):
        rows = shortcut_rows()
        self.assertGreater(len(rows), 10)
        lines = [plain(l) for p in pages("-layout") for l in p.splitlines()]
        for key, action in rows:
            with self.subTest(key=key):
                self.assertTrue(any(l.startswith(key + " ") and l.endswith(action) for l in lines),
                                f"no line '{key} ... {action}'")


if __name__ == "__main__":
    unittest.main(verbosity=2)
