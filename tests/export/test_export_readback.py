#!/usr/bin/env python3
"""Reads the files of the list export back with readers that share no code with the writers:
xlrd for the .xls and .xlsx workbooks, LibreOffice headless converting them (and the HTML
page) to CSV, and Python's HTML parser. Every cell must come back as written: texts as texts
(also those that look like formulas or numbers), numbers as numbers, captions first.

  GRADELUX_EXPORT_PROBE=build/tests/export/export_probe python3 test_export_readback.py

Exits 77 (skipped) when everything else passed but LibreOffice is not installed.
"""

import datetime
import html.parser
import json
import math
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import xlrd

PROBE = os.environ.get("GRADELUX_EXPORT_PROBE")
SOFFICE = shutil.which("soffice") or shutil.which("libreoffice")
# GRADELUX_EXPORT_LIBREOFFICE=0 leaves LibreOffice's reading out: the sanitizer
# build writes the same bytes as the plain one, whose run reads them.
WITH_LIBREOFFICE = os.environ.get("GRADELUX_EXPORT_LIBREOFFICE", "1") != "0"
# Field separator ",", text delimiter '"', UTF-8, every text cell quoted, values unformatted.
CSV_FILTER = "csv:Text - txt - csv (StarCalc):44,34,76,1,,0,true,true,false"

# ----------------------------------------------------------------------------------------
# Sheets


def num(value, shown=None):
    return {"n": value, "shown": shown if shown is not None else str(value).replace(".", ",")}


def small_sheet():
    texts = ["Jürgen Weiß", "ÄÖÜäöüß", "=1+2", "+49 171 1234567", "-5", "@SUMME(A1)", "2",
             "1-", "€ 5", "Emoji 😀", "Zeile 1\r\nZeile 2\nZeile 3", "Tab\tim Text",
             "<script>alert('x')</script> & Co", '"Zitat"', "=HYPERLINK(\"http://x\")"]
    numbers = [num(0), num(2.5), num(-3), num(1e15, "1E+15"), num(3.141592653589793),
               num(123456789012), num(0.001)]
    rows = []
    for i in range(max(len(texts), len(numbers))):
        rows.append([texts[i] if i < len(texts) else None,
                     numbers[i] if i < len(numbers) else None,
                     texts[-1 - i] if i < len(texts) else "",
                     None])
    rows.append(["kurz"])  # fewer cells than captions
    return {"name": "Klasse 7b: Noten", "captions": ["Name", "Fehlstunden", "Bemerkung", ""],
            "rows": rows}


def shared_strings_sheet():
    """Thousands of strings, narrow and wide, and long ones, so that the string table goes on
    in CONTINUE records and strings are cut at record boundaries."""
    rows = []
    for i in range(3000):
        length = 1 + (i * 37) % 200
        narrow = ("Bemerkung %d " % i + "äöüß" * 60)[:length]
        wide = ("Ĳ€ %d " % i + "Ωλ" * 120)[:length]
        rows.append([narrow, wide, num(i), narrow + "|" + wide])
    rows.append(["L" * 10000, "€" * 9000, num(-1), "ß" * 8300])
    return {"name": "Viele Texte", "captions": ["Schmal", "Breit", "Nr.", "Gemischt"],
            "rows": rows}


def big_sheet():
    """More than 109 FAT sectors (about 7 MB), so that the compound file needs DIFAT sectors."""
    rows = [["%05d-%02d " % (r, c) + "x" * 2600 for c in range(12)] for r in range(250)]
    return {"name": "Gross", "captions": ["Spalte %d" % c for c in range(12)], "rows": rows}


def limits_sheet():
    """The most rows and columns an .xls holds."""
    return {"name": "Grenzen", "captions": ["C%d" % c for c in range(256)],
            "rows": [[num(r)] + ([num(c) for c in range(1, 256)] if r < 3 else [])
                     for r in range(65535)]}


# Sheets that test the limits of our own .xls writer only.
XLS_ONLY = {"gross", "grenzen"}


def formats(name):
    return ("xls",) if name in XLS_ONLY else ("xls", "xlsx")


SHEETS = {
    "klein": small_sheet(),
    "leer": {"name": "", "captions": ["Name", "Note"], "rows": []},
    "sst": shared_strings_sheet(),
    "gross": big_sheet(),
    "grenzen": limits_sheet(),
}

# A grid of the program as the grade views show one: pick-list codes shown as words, dates,
# counts, a hidden column, a moved column, sorted by position from the highest.
GRID_IMAGES = [[0, "Mahnung"], [1, "Nachmahnung"], [2, "Nachprüfung"]]
GRID_COLUMNS = [
    {"caption": "Name", "editor": "text"},
    {"caption": "Position", "editor": "spin"},
    {"caption": "Unterrichtsart", "editor": "text"},
    {"caption": "Schriftl. Note 1", "editor": "text"},
    {"caption": "Mahnung", "editor": "image", "images": GRID_IMAGES},
    {"caption": "Beurteilung", "editor": "text"},
    {"caption": "Geheim", "editor": "text", "visible": False},
    {"caption": "Abschlussdatum", "editor": "date"},
    {"caption": "Vergessene Hausaufgaben", "editor": "spin"},
]
GRID_MOVES = [[5, 1]]
GRID_SORT = [1, "desc"]


def grid_rows():
    names = ["Jürgen Weiß", "Änne Groß", "Özil, Björn", "Müller-Lüdenscheidt", "Ça va"]
    remarks = ["=SUMME(A1:A3)", "+1", "-2", "@wert", "<b>fett</b> & mehr",
               "Zeile 1\r\nZeile 2", "  eingerückt", "€ 5,-", ""]
    grades = ["1", "2-", "3+", "", "6", "SG"]
    rows = []
    for r in range(40):
        rows.append([names[r % 5] + " %d" % r, (r * 17) % 41, ["Pflicht", "Wahl", ""][r % 3],
                     grades[r % 6], [0, 1, 2, None, 7][r % 5], remarks[r % 9], "geheim %d" % r,
                     {"date": 45000 + r} if r % 4 else None, None if r % 7 == 0 else r % 5])
    return rows


GRID = {"columns": GRID_COLUMNS, "moves": GRID_MOVES, "sort": GRID_SORT, "rows": grid_rows()}


def grid_expected_table():
    """What the grid must show, worked out here: visible columns in the order shown, rows by
    position from the highest, codes as their words, dates as German dates."""
    order = list(range(len(GRID_COLUMNS)))
    for source, target in GRID_MOVES:
        order.insert(target, order.pop(source))
    shown = [c for c in order if GRID_COLUMNS[c].get("visible", True)]
    rows = sorted(GRID["rows"], key=lambda row: row[GRID_SORT[0]],
                  reverse=GRID_SORT[1] == "desc")
    table = [[GRID_COLUMNS[c]["caption"] for c in shown]]
    epoch = datetime.date(1899, 12, 30)
    for row in rows:
        cells = []
        for c in shown:
            value, editor = row[c], GRID_COLUMNS[c]["editor"]
            if value is None or value == "":
                cells.append(None)
            elif editor == "image":
                cells.append(dict(GRID_IMAGES).get(value))
            elif editor == "date":
                day = epoch + datetime.timedelta(days=value["date"])
                cells.append(day.strftime("%d.%m.%Y"))
            elif editor == "spin":
                cells.append(float(value))
            else:
                cells.append(value)
        table.append(cells)
    return table


# ----------------------------------------------------------------------------------------
# Expected and read-back tables: rows of cells, each None (empty), str (text) or float.


def spreadsheet_text(text):
    return text.replace("\r\n", "\n").replace("\r", "\n")


def expected_table(sheet):
    width = len(sheet["captions"])
    table = [[spreadsheet_text(c) or None for c in sheet["captions"]]]
    for row in sheet["rows"]:
        cells = []
        for c in range(width):
            cell = row[c] if c < len(row) else None
            if isinstance(cell, dict):
                cells.append(float(cell["n"]))
            elif cell:
                cells.append(spreadsheet_text(cell))
            else:
                cells.append(None)
        table.append(cells)
    return table


def pad(table, rows, columns):
    table = [list(r) + [None] * (columns - len(r)) for r in table]
    return table + [[None] * columns for _ in range(rows - len(table))]


def read_xlrd(path):
    book = xlrd.open_workbook(path, ragged_rows=True)
    assert book.nsheets == 1, book.nsheets
    sheet = book.sheet_by_index(0)
    table = []
    for r in range(sheet.nrows):
        row = []
        for cell in sheet.row(r):
            if cell.ctype == xlrd.XL_CELL_TEXT:
                row.append(cell.value)
            elif cell.ctype == xlrd.XL_CELL_NUMBER:
                row.append(float(cell.value))
            elif cell.ctype in (xlrd.XL_CELL_EMPTY, xlrd.XL_CELL_BLANK):
                row.append(None)
            else:
                raise AssertionError("cell %d of row %d has type %d" % (len(row), r, cell.ctype))
        table.append(row)
    return sheet.name, table


def parse_csv(text):
    """LibreOffice's CSV with every text quoted: a quoted field is text, an unquoted one a
    number or empty."""
    rows, row, i, n = [], [], 0, len(text)
    while i < n:
        if text[i] == '"':
            i += 1
            value = []
            while True:
                j = text.index('"', i)
                value.append(text[i:j])
                if j + 1 < n and text[j + 1] == '"':
                    value.append('"')
                    i = j + 2
                else:
                    i = j + 1
                    break
            row.append("".join(value))
        else:
            j = i
            while j < n and text[j] not in ",\n":
                j += 1
            field = text[i:j].strip("\r")
            row.append(float(field) if field else None)
            i = j
        if i < n and text[i] == ",":
            i += 1
            if i == n or text[i] == "\n":
                row.append(None)
        if i < n and text[i] == "\n":
            rows.append(row)
            row = []
            i += 1
    if row:
        rows.append(row)
    return rows


class PageReader(html.parser.HTMLParser):
    """The header and data cells of the page; a number cell as (value, shown text)."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.charset = None
        self.header = []
        self.rows = []
        self.cell = None
        self.scripts = 0

    def handle_starttag(self, tag, attrs):
        attrs = dict(attrs)
        if tag == "meta" and "charset" in attrs:
            self.charset = attrs["charset"]
        elif tag == "script":
            self.scripts += 1
        elif tag == "tr" and self.header:
            self.rows.append([])
        elif tag in ("th", "td"):
            self.cell = {"tag": tag, "text": [], "sdval": attrs.get("sdval"),
                         "number": attrs.get("class") == "n"}
        elif tag == "br" and self.cell is not None:
            self.cell["text"].append("\n")

    def handle_data(self, data):
        if self.cell is not None:
            self.cell["text"].append(data)

    def handle_endtag(self, tag):
        if tag not in ("th", "td") or self.cell is None:
            return
        text = "".join(self.cell["text"])
        if tag == "th":
            self.header.append(text or None)
        elif self.cell["number"]:
            self.rows[-1].append((float(self.cell["sdval"]), text))
        else:
            self.rows[-1].append(text or None)
        self.cell = None


def read_page(path):
    with open(path, "rb") as f:
        page = f.read().decode("utf-8")
    reader = PageReader()
    reader.feed(page)
    reader.close()
    return reader


def same_number(a, b):
    return math.isclose(a, b, rel_tol=1e-12, abs_tol=1e-300)


def first_difference(expected, actual):
    for r, (erow, arow) in enumerate(zip(expected, actual)):
        for c, (e, a) in enumerate(zip(erow, arow)):
            if type(e) is not type(a):
                return r, c, e, a
            if isinstance(e, float) and not same_number(e, a):
                return r, c, e, a
            if not isinstance(e, float) and e != a:
                return r, c, e, a
    return None


def run_probe(folder, *args):
    # A private home: the probe runs the program's widgets.
    home = os.path.join(folder, "home")
    env = dict(os.environ, HOME=home, QT_QPA_PLATFORM="offscreen")
    for name in ("XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"):
        env[name] = os.path.join(home, name.lower())
        os.makedirs(env[name], mode=0o700, exist_ok=True)
    subprocess.run([PROBE, *args], check=True, timeout=300, env=env)


def convert_with_libreoffice(folder, files, infilter=None):
    """Converts the files to CSV in one LibreOffice run with a private profile; returns the
    folder of the CSV files."""
    out = os.path.join(folder, "csv")
    command = [SOFFICE, "-env:UserInstallation=file://" + os.path.join(folder, "profile"),
               "--headless", "--norestore"]
    if infilter:
        command.append("--infilter=" + infilter)
    command += ["--convert-to", CSV_FILTER, "--outdir", out, *files]
    subprocess.run(command, check=True, timeout=600, stdout=subprocess.DEVNULL,
                   stderr=subprocess.DEVNULL, env=dict(os.environ, HOME=folder))
    return out


def read_csv(path):
    with open(path, encoding="utf-8") as f:
        return parse_csv(f.read())


# ----------------------------------------------------------------------------------------


@unittest.skipUnless(PROBE, "GRADELUX_EXPORT_PROBE not set")
class ReadBack(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="gradelux-export-")
        cls.expected = {}
        for name, sheet in SHEETS.items():
            with open(os.path.join(cls.folder, name + ".json"), "w", encoding="utf-8") as f:
                json.dump(sheet, f, ensure_ascii=False)
            run_probe(cls.folder, "sheet", os.path.join(cls.folder, name + ".json"),
                      os.path.join(cls.folder, name))
            cls.expected[name] = expected_table(sheet)
        # The grid goes through the export's entry point.
        with open(os.path.join(cls.folder, "grid.json"), "w", encoding="utf-8") as f:
            json.dump(GRID, f, ensure_ascii=False)
        run_probe(cls.folder, "grid", os.path.join(cls.folder, "grid.json"),
                  os.path.join(cls.folder, "liste"))
        cls.grid_expected = grid_expected_table()

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.folder, name)

    def assertTable(self, expected, actual, what):
        for r in range(max(len(expected), len(actual))):
            erow = expected[r] if r < len(expected) else []
            arow = actual[r] if r < len(actual) else []
            width = max(len(erow), len(arow))
            difference = first_difference(pad([erow], 1, width), pad([arow], 1, width))
            if difference:
                _, c, e, a = difference
                self.fail("%s: row %d, column %d: expected %r, read %r" % (what, r, c, e, a))

    def test_xlrd_reads_every_cell(self):
        for name in SHEETS:
            for ext in formats(name):
                with self.subTest(sheet=name, format=ext):
                    sheet_name, table = read_xlrd(self.path(name + "." + ext))
                    self.assertTable(self.expected[name], table, name + "." + ext)
                    expected_name = SHEETS[name]["name"].replace(":", "_") or "Tabelle1"
                    self.assertEqual(sheet_name, expected_name)

    def test_the_grid_shows_what_this_test_expects(self):
        # Ties the expectation below to the grid's own display.
        with open(self.path("liste.shown.json"), encoding="utf-8") as f:
            shown = json.load(f)
        as_shown = [[None if v is None else ("%d" % v if isinstance(v, float) else v)
                     for v in row] for row in self.grid_expected]
        self.assertEqual(shown["captions"], as_shown[0])
        self.assertEqual([[v or None for v in row] for row in shown["rows"]], as_shown[1:])

    def test_grid_export_reads_back_as_the_grid_shows(self):
        expected = [[spreadsheet_text(v) if isinstance(v, str) else v for v in row]
                    for row in self.grid_expected]
        for ext in ("xls", "xlsx"):
            with self.subTest(format=ext):
                sheet_name, table = read_xlrd(self.path("liste." + ext))
                self.assertEqual(sheet_name, "liste")
                self.assertTable(expected, table, "liste." + ext)
        page = read_page(self.path("liste.html"))
        self.assertEqual(page.header, expected[0])
        self.assertEqual([[v[0] if isinstance(v, tuple) else v for v in row] for row in page.rows],
                         expected[1:])

    def test_compound_file_layout(self):
        # A tiny list pads its stream past the mini-stream limit; a large one needs DIFAT.
        with open(self.path("leer.xls"), "rb") as f:
            data = f.read()
        self.assertEqual(data[:8], bytes.fromhex("d0cf11e0a1b11ae1"))
        self.assertEqual(len(data) % 512, 0)
        with open(self.path("gross.xls"), "rb") as f:
            header = f.read(512)
        self.assertGreater(int.from_bytes(header[0x2C:0x30], "little"), 109)
        self.assertGreater(int.from_bytes(header[0x48:0x4C], "little"), 0)

    def test_html_page_holds_every_cell_escaped(self):
        for name in ("klein", "leer", "sst"):
            with self.subTest(sheet=name):
                page = read_page(self.path(name + ".html"))
                self.assertEqual(page.charset.lower(), "utf-8")
                self.assertEqual(page.scripts, 0)
                expected = self.expected[name]
                self.assertEqual(page.header, expected[0])
                shown = []
                for row in SHEETS[name]["rows"]:
                    cells = []
                    for c in range(len(SHEETS[name]["captions"])):
                        cell = row[c] if c < len(row) else None
                        if isinstance(cell, dict):
                            cells.append((float(cell["n"]), spreadsheet_text(cell["shown"])))
                        else:
                            cells.append(spreadsheet_text(cell) if cell else None)
                    shown.append(cells)
                self.assertEqual(page.rows, shown)

    @unittest.skipUnless(SOFFICE, "LibreOffice (soffice) ist nicht installiert")
    def test_libreoffice_reads_every_cell(self):
        work = os.path.join(self.folder, "lo")
        os.makedirs(work, exist_ok=True)
        files = []
        for name in SHEETS:
            for ext in formats(name):
                copy = os.path.join(work, "%s-%s.%s" % (name, ext, ext))
                shutil.copyfile(self.path(name + "." + ext), copy)
                files.append(copy)
        for ext in ("xls", "xlsx"):
            copy = os.path.join(work, "liste-%s.%s" % (ext, ext))
            shutil.copyfile(self.path("liste." + ext), copy)
            files.append(copy)
        out = convert_with_libreoffice(work, files)
        expected = [[spreadsheet_text(v) if isinstance(v, str) else v for v in row]
                    for row in self.grid_expected]
        for ext in ("xls", "xlsx"):
            with self.subTest(sheet="grid", format=ext):
                table = read_csv(os.path.join(out, "liste-%s.csv" % ext))
                self.assertTable(expected, table, "LibreOffice liste." + ext)
        for name in SHEETS:
            for ext in formats(name):
                with self.subTest(sheet=name, format=ext):
                    table = read_csv(os.path.join(out, "%s-%s.csv" % (name, ext)))
                    self.assertTable(self.expected[name], table, "LibreOffice " + name + "." + ext)

    @unittest.skipUnless(SOFFICE, "LibreOffice (soffice) ist nicht installiert")
    def test_libreoffice_imports_the_page_without_formulas(self):
        # A spreadsheet importing the page keeps texts that look like formulas or numbers as
        # texts; it folds runs of blanks, as HTML does.
        work = os.path.join(self.folder, "lo-html")
        os.makedirs(work, exist_ok=True)
        out = convert_with_libreoffice(work, [self.path("klein.html")], "HTML (StarCalc)")
        table = read_csv(os.path.join(out, "klein.csv"))

        def fold(value):
            if not isinstance(value, str):
                return value
            return "\n".join(re.sub(r"[ \t]+", " ", line).strip(" ") for line in value.split("\n"))

        expected = [[fold(v) for v in row] for row in self.expected["klein"]]
        self.assertTable(expected, [[fold(v) for v in row] for row in table], "klein.html")


def main():
    if not PROBE:
        print("GRADELUX_EXPORT_PROBE is not set", file=sys.stderr)
        return 2
    suite = unittest.defaultTestLoader.loadTestsFromTestCase(ReadBack)
    if not WITH_LIBREOFFICE:
        suite = unittest.TestSuite(t for t in suite if "libreoffice" not in t.id())
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    if not result.wasSuccessful():
        return 1
    if result.skipped:
        for _, reason in result.skipped:
            print("SKIPPED: " + reason)
        return 77
    return 0


if __name__ == "__main__":
    sys.exit(main())
