#!/usr/bin/env python3
"""Checks gradelux-tool from the outside against an independent model of the data file
(mymformat.py): dump of odd but valid streams, byte-exact pack, hostile files, the version
and password checks, the info summary and usage errors.

  python3 test_tool_cli.py [unittest options] [PATH/TO/gradelux-tool] [TestName ...]
  GRADELUX_TOOL=PATH/TO/gradelux-tool python3 test_tool_cli.py

Without a tool only the checks of the model itself run.
"""

import fcntl
import json
import os
import pty
import random
import shutil
import stat
import struct
import subprocess
import sys
import tempfile
import time
import tty
import unittest
from concurrent.futures import ThreadPoolExecutor

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import mymformat as fmt  # noqa: E402

SAMPLE_JSON = os.path.join(HERE, "..", "..", "data", "Beispiel.json")

TOOL = os.environ.get("GRADELUX_TOOL")
for _arg in sys.argv[1:]:
    # the tool path may stand among unittest's own arguments (-v, test names)
    if not _arg.startswith("-") and os.path.isfile(_arg):
        TOOL = os.path.abspath(_arg)
        sys.argv.remove(_arg)
        break

LOAD_MESSAGE = ('Die Datei "%s" konnte nicht geladen werden.\n\rVermutlich ist die Datei keine '
                'Gradelux-Datei in der aktuellen Gradelux-Datenstruktur: 6.16')
OLDER_VERSION = "ist mit einer älteren Version von Gradelux erstellt worden."
OTHER_VERSION = "ist mit einer anderen Ausgabe der Version 6 von Gradelux erstellt worden."
WRONG_PASSWORD = "Sie haben ein falsches Kennwort eingegeben."
GRADE_FIELDS = ["IDNote1", "IDNote2", "IDNote3", "IDNote4", "IDNote5", "IDEndnote1",
                "IDEndnote2"]
GRADE_COLUMNS = [0, 1, 2, 3, 4, 5, 6]  # their ColumnSettings entries

# --------------------------------------------------------------------------------------
# Documents


def el(cls, **values):
    obj = fmt.default_element(cls)
    for key, value in values.items():
        assert key in obj, (cls, key)
        obj[key] = value
    return obj


def small_document(lehrername="Frau Müller-Lüdenscheid"):
    """Every class, every property kind, non-default values, non-ASCII text."""
    doc = fmt.default_document()
    doc["ColumnSettings"][1]["Visible"] = False
    doc["ColumnSettings"][12]["Visible"] = True
    doc["ColumnSettings"][3]["Caption"] = "Mündl. Ü"
    doc["ColumnSettings"][29]["Caption"] = "Vergessene Arbeitsmittel (Anzahl)"
    doc["Settings"]["PositionEditable"] = False
    doc["Settings"]["NiveauEditable"] = True
    doc["Settings"]["FehltagePraktikumVisible"] = True
    doc.update(FehltageStundenOpt=2, KeinKennwort=True, DataModified=True,
               FileName="C:\\Daten\\Müller_2010.mym", IDMandant=4711, IDLehrer=137,
               IDZeitraum=22, Lehrername=lehrername, Zeitraum="2009/10 – 2. Halbjahr",
               Bemerkungen="Bitte bis Freitag abgeben.\r\nGruß, Sekretariat",
               VisibleWeitereDaten=False, GradeluxProfessional=True)
    doc["KlassenListe"] = [el("TKlasse", ID=1, Kuerzel="5a"),
                           el("TKlasse", ID=2, Kuerzel="Q1", Notenart=1),
                           el("TKlasse", ID=3, Kuerzel="FÖ", Notenart=2)]
    doc["Noten"] = [el("TNote", ID=1, Kuerzel="1", Bezeichnung="sehr gut", Notenwert=1.0,
                       Notenart=0),
                    el("TNote", ID=2, Kuerzel="2-", Bezeichnung="gut minus", Notenwert=2.3,
                       Notenart=0),
                    el("TNote", ID=3, Kuerzel="15", Bezeichnung="15 Punkte", Notenwert=15.0,
                       Notenart=1),
                    el("TNote", ID=4, Kuerzel="sg", Bezeichnung="sehr gut", Notenwert=0.1,
                       Notenart=2)]
    doc["ZeugnisBemerkungen"] = [
        el("TBemerkung", Merkmal="AG", Position=1, Text="Er nahm an der AG „Chor“ teil.",
           Kuerzel="AG1"),
        el("TBemerkung", Merkmal="VE", Position=2, Text="Die Versetzung ist gefährdet.",
           Kuerzel="VG")]
    doc["Zeugnisbeurteilungen"] = [el("TBeurteilung", Kuerzel="B1",
                                      Text="arbeitet stets aufmerksam mit.")]
    for prop, cls, pairs in [
            ("Versetzungsarten", "TVersetzungsart", [("V", "versetzt"), ("NV", "nicht versetzt")]),
            ("Empfehlungen", "TEmpfehlung", [("GY", "Gymnasium")]),
            ("Unterrichtsarten", "TUnterrichtsart", [("GK", "Grundkurs"), ("LK", "Leistungskurs")]),
            ("Fachstati", "TFachstatus", [("M", "mündlich")]),
            ("Niveaus", "TNiveau", [("E", "Erweiterungskurs")]),
            ("Abschluesse", "TAbschluss", [("MSA", "Mittlerer Schulabschluss")]),
            ("Abschlussarten", "TAbschlussart", [("R", "regulär")])]:
        doc[prop] = [el(cls, Kuerzel=k, Bezeichnung=b) for k, b in pairs]
    full_course = el(
        "TKurs", TavoranID=90001, FachID=2, Kuerzel="Ma", IDNote1=1, IDNote2=2, IDNote3=-1,
        IDNote4=3, IDNote5=4, IDEndnote1=1, IDEndnote2=2, IDZusatzNote1=1, IDZusatzNote9=4,
        IDVornote=2, Fachstatus="M", Unterrichtsart="LK", Niveau="E", Schwerpunkt="Analysis",
        Merkmal="x", Mahnung=1, KursNr=2, KursNrNull=False, Position=3, Faktor=1.5,
        FaktorNull=False, Beurteilung="arbeitet stets aufmerksam mit.", Tutor="Sta",
        Fachlehrer="MüL", VergesseneAM=1, VergesseneAMNull=False, VergesseneHA=4,
        VergesseneHANull=False)
    doc["SchuelerListe"] = [
        el("TSchueler", ID=5001, IDKlasse=2, Vorname="Jürgen", Nachname="Weiß",
           Geburtsdatum=33831.0, Geschlecht="M", IDVerhalten=4, IDMitarbeit=4,
           Bemerkungen=[el("TBemerkung", Merkmal="AG", Position=1, Text="Er nahm an der AG teil.",
                           Kuerzel="AG1"),
                        el("TBemerkung", Position=2, Text="Er ist Klassensprecher.")],
           Kursliste=[full_course, el("TKurs", TavoranID=90002, FachID=1, Kuerzel="D")],
           Fehlstunden=12, FehlstundenUnentschuldigt=2, Fehltage=3, FehltageUnentschuldigt=0,
           FehltagePraktikum=1, FehltagePraktikumUnentschuldigt=0, Schulbesuchsjahr=12,
           TeilnahmeAnZusatzangebot=True, Unterrichtstage=92, Versaeumnisse=1,
           VonSportBefreit=True, Zeugnisdatum=40361.0, ZeugniskonferenzAm=40350.5,
           Versetzt="J", VersetztAm=40350.0, Versetzungsart="V", Zugang=38574.0,
           Abgang=40361.0, Schulformeintritt=38574.0, Empfehlung="GY", Abschluss1="MSA",
           AbschlussArt1="R", AbschlussDatum1=40361.0, AbschlussNote1=2.7, Abschluss2="x",
           AbschlussArt2="y", AbschlussDatum2=40362.25, AbschlussNote2=1.0, LehrerTyp=1,
           Personalnummer="P-0815", Leistungsanforderung="N", Ausbildungsjahr=2),
        el("TSchueler", ID=5002, IDKlasse=1, Vorname="Zoë", Nachname="Strauß", Geschlecht="W"),
        el("TSchueler", ID=5003, IDKlasse=3, Vorname="Ömer", Nachname="Öztürk",
           Kursliste=[el("TKurs", Kuerzel="SU", IDEndnote1=4, Beurteilung="gut")]),
    ]
    return doc


def high_bytes_document():
    """Every byte value in texts, including the five Windows-1252 leaves undefined."""
    doc = small_document()
    doc["Lehrername"] = fmt.decode_text(bytes(range(256)))
    doc["Zeitraum"] = fmt.decode_text(bytes(range(0x80, 0x100)))
    doc["Bemerkungen"] = "\x81\x8d\x8f\x90\x9d €‚ƒ„…†‡ˆ‰Š‹ŒŽ‘’“”•–—˜™š›œžŸ \"\\/\t\x00\x1f"
    doc["ColumnSettings"][0]["Caption"] = "\x9d"
    doc["SchuelerListe"][1]["Nachname"] = "Ÿ\x8f"
    doc["SchuelerListe"][1]["Geschlecht"] = "\x90"
    return doc


def limits_document():
    """Numbers at the edges of their types, and the non-finite floats."""
    doc = small_document()
    doc.update(IDMandant=-2147483648, IDLehrer=2147483647, IDZeitraum=0, Version=16)
    doc["Noten"] = [el("TNote", ID=i + 1, Notenwert=v) for i, v in enumerate(
        ["NaN", "Infinity", "-Infinity", 3.4028234663852886e38, 1.401298464324817e-45, 0.0,
         0.1, -1.5])]
    dates = [0.0, 40301.123456789012, 1.7976931348623157e308, 5e-324, "NaN",
             "Infinity", "-Infinity", -700000.0, 2958465.9999999884]
    keys = ["Geburtsdatum", "Zeugnisdatum", "ZeugniskonferenzAm", "VersetztAm", "Zugang",
            "Abgang", "Schulformeintritt", "AbschlussDatum1", "AbschlussDatum2"]
    doc["SchuelerListe"] = []
    for n in range(2):
        student = el("TSchueler", ID=n, AbschlussNote1=["NaN", 16777217.0][n],
                     AbschlussNote2=["-Infinity", -3.4e38][n],
                     Kursliste=[el("TKurs", Mahnung=-32768, KursNr=-2147483648,
                                   Faktor="Infinity"),
                                el("TKurs", Mahnung=32767, KursNr=2147483647, Faktor=0.0)])
        for i, key in enumerate(keys):
            student[key] = dates[(i + n) % len(dates)]
        doc["SchuelerListe"].append(student)
    return doc


def negative_zero_document():
    doc = small_document()
    doc["Noten"][0]["Notenwert"] = -0.0
    doc["SchuelerListe"][0]["Geburtsdatum"] = -0.0
    doc["SchuelerListe"][0]["Kursliste"][0]["Faktor"] = -0.0
    return doc


def sample_document():
    with open(SAMPLE_JSON, encoding="utf-8") as f:
        return fmt.loads_ordered(f.read())


def count_missing(doc):
    """Grade fields still to be entered, as the welcome summary counts them."""
    visible = [doc["ColumnSettings"][c]["Visible"] for c in GRADE_COLUMNS]
    n = 0
    for student in doc["SchuelerListe"] or []:
        for course in (student or {}).get("Kursliste") or []:
            if course is not None:
                n += sum(1 for f, v in zip(GRADE_FIELDS, visible) if v and course[f] == 0)
    return n


# --------------------------------------------------------------------------------------
# Raw stream pieces for files the JSON cannot express

def s(data):
    return struct.pack("<i", len(data)) + data


def u32(v):
    return struct.pack("<I", v)


LIST_HEADER = s(b"True") + s(b"dupAccept") + s(b"False")


def nested_lists(cls, depth):
    """A list whose only element is a list of the same class, depth times over."""
    level = [u32(0x40000000 + i) + s(cls) + LIST_HEADER + struct.pack("<i", 1)
             for i in range(depth)]
    innermost = u32(0x3FFFFFFF) + s(cls) + LIST_HEADER + struct.pack("<i", 0)
    return fmt.RawBytes(b"".join(level) + innermost)


def edge_case_streams():
    """(name, plaintext) of valid files that only a raw writer can produce."""
    cases = []

    doc = small_document()
    remark = doc["SchuelerListe"][0]["Bemerkungen"][0]
    doc["SchuelerListe"][0]["Bemerkungen"].append(remark)
    cases.append(("same remark twice in one list", fmt.encode(doc, share=True)))

    doc = small_document()
    doc["SchuelerListe"][1]["Kursliste"] = doc["SchuelerListe"][0]["Kursliste"]
    cases.append(("one TKursListe shared by two students", fmt.encode(doc, share=True)))

    doc = small_document()
    doc["ZeugnisBemerkungen"] = doc["SchuelerListe"][0]["Bemerkungen"]
    doc["SchuelerListe"].append(doc["SchuelerListe"][0])
    cases.append(("root remark table is a student's list; a student listed twice",
                  fmt.encode(doc, share=True)))

    cases.append(("identifiers in other letter case",
                  fmt.encode(small_document(), bool_texts=("fAlSe", "TRUE"),
                             list_header=("tRUE", "DUPACCEPT", "false"))))
    cases.append(("list flags other than the defaults",
                  fmt.encode(small_document(), list_header=("False", "dupError", "FALSE"))))
    # domain objects all compare equal, so a sorted list reverses or keeps only the first
    for duplicates in ("dupAccept", "dupIgnore"):
        cases.append(("sorted lists with " + duplicates,
                      fmt.encode(small_document(), list_header=("True", duplicates, "True"))))

    doc = small_document()
    doc["Lehrername"] = fmt.RawString(b"", -1)
    doc["Zeitraum"] = fmt.RawString(b"", -2147483648)
    doc["ColumnSettings"][5]["Caption"] = fmt.RawString(b"", -16)
    doc["SchuelerListe"][0]["Kursliste"][0]["Kuerzel"] = fmt.RawString(b"", -7)
    cases.append(("negative string lengths", fmt.encode(doc)))

    doc = small_document()
    doc["SchuelerListe"][0]["Geschlecht"] = fmt.RawString(b"Mxyz")
    doc["SchuelerListe"][1]["Geschlecht"] = fmt.RawString(b"\xc4\xd6\xdc")
    doc["SchuelerListe"][2]["Geschlecht"] = fmt.RawString(b"")
    cases.append(("over-long and empty Geschlecht", fmt.encode(doc)))

    doc = small_document()
    doc["KlassenListe"].insert(0, None)
    doc["SchuelerListe"].insert(1, None)
    doc["SchuelerListe"].append(None)
    doc["SchuelerListe"][0]["Kursliste"].append(None)
    doc["SchuelerListe"][0]["Bemerkungen"].insert(1, None)
    doc["Noten"] = [None, None]
    cases.append(("nil elements in lists", fmt.encode(doc)))

    doc = small_document()
    for prop in ("KlassenListe", "Noten", "Abschlussarten"):
        doc[prop] = None
    doc["SchuelerListe"][0]["Bemerkungen"] = None
    doc["SchuelerListe"][1]["Kursliste"] = None
    cases.append(("nil list references", fmt.encode(doc)))

    doc = small_document()
    doc["SchuelerListe"] = None
    cases.append(("no student list", fmt.encode(doc)))

    ids = iter([0xFFFFFFFF, 0x80000000, 7, 0x7FFFFFFF] + list(range(1000, 900, -1)))
    cases.append(("identity numbers in any order", fmt.encode(small_document(), ids=ids)))

    doc = small_document()
    doc["ColumnSettings"][0]["Visible"] = fmt.RawByte(2)
    doc["ColumnSettings"][12]["Visible"] = fmt.RawByte(0xFF)
    doc["Settings"]["NiveauEditable"] = fmt.RawByte(0x80)
    cases.append(("root Booleans stored as other non-zero bytes", fmt.encode(doc)))

    doc = small_document()
    doc["Abschluesse"] = fmt.RawBytes(u32(90) + s(b"TAbschluesse") + LIST_HEADER
                                      + struct.pack("<i", -1))
    cases.append(("negative list count reads no elements", fmt.encode(doc)))

    cases.append(("bytes after the body are ignored",
                  fmt.encode(small_document()) + b"\x01garbage" * 5))
    return cases


def hostile_streams():
    """(name, plaintext) of files that cannot be loaded."""
    base = small_document()
    plain = fmt.encode(base)
    cases = []
    points = sorted(set(list(range(0, 70)) + list(range(70, len(plain), 23))
                        + [len(plain) - 1]))
    cases += [("truncated at %d of %d" % (n, len(plain)), plain[:n]) for n in points]

    def variant(name, **changes):
        doc = small_document()
        for key, value in changes.items():
            doc[key] = value
        cases.append((name, fmt.encode(doc)))

    variant("list count 0x7FFFFFFF",
            KlassenListe=fmt.RawBytes(u32(90) + s(b"TKlassenListe") + LIST_HEADER
                                      + struct.pack("<i", 0x7FFFFFFF) + u32(0) * 8))
    doc = small_document()
    doc["SchuelerListe"][0]["Kursliste"] = fmt.RawBytes(
        u32(90) + s(b"TKursListe") + LIST_HEADER + struct.pack("<i", 0x7FFFFFFF))
    cases.append(("course count 0x7FFFFFFF", fmt.encode(doc)))
    variant("string length 0x7FFFFFFF", Lehrername=fmt.RawString(b"abc", 0x7FFFFFFF))
    doc = small_document()
    doc["ColumnSettings"][0]["Caption"] = fmt.RawString(b"", 0x7FFFFFF0)
    cases.append(("caption length 0x7FFFFFF0", fmt.encode(doc)))
    variant("class name length 0x7FFFFFFF",
            Noten=fmt.RawBytes(u32(90) + struct.pack("<i", 0x7FFFFFFF) + b"TNoten"))
    variant("lists nested 100000 deep", KlassenListe=fmt.RawBytes(
        u32(90) + s(b"TKlassenListe") + LIST_HEADER + struct.pack("<i", 1)
        + nested_lists(b"TKlassenListe", 100000).data))
    variant("generic lists nested 100000 deep", KlassenListe=fmt.RawBytes(
        u32(90) + s(b"TKlassenListe") + LIST_HEADER + struct.pack("<i", 1)
        + nested_lists(b"TVelquinArrayList", 100000).data))
    variant("unregistered class", Noten=fmt.RawBytes(u32(90) + s(b"TFoo") + LIST_HEADER
                                                     + struct.pack("<i", 0)))
    variant("class name in other letter case",
            Noten=fmt.RawBytes(u32(90) + s(b"TNOTEN") + LIST_HEADER + struct.pack("<i", 0)))
    variant("empty class name", Noten=fmt.RawBytes(u32(90) + s(b"")))
    variant("negative class name length", Noten=fmt.RawBytes(u32(90) + struct.pack("<i", -4)))
    variant("element of another class",
            KlassenListe=fmt.RawBytes(u32(90) + s(b"TKlassenListe") + LIST_HEADER
                                      + struct.pack("<i", 1) + u32(91) + s(b"TBeurteilung")
                                      + s(b"a") + s(b"b")))
    variant("registered value class as an element",
            KlassenListe=fmt.RawBytes(u32(90) + s(b"TKlassenListe") + LIST_HEADER
                                      + struct.pack("<i", 1) + u32(91) + s(b"TVelquinString")
                                      + s(b"x")))
    variant("list of another class in a list property",
            Noten=fmt.RawBytes(u32(90) + s(b"TNiveaus") + LIST_HEADER + struct.pack("<i", 0)))
    # the class list (number 1) read again where the student list belongs
    variant("back-reference to an object of another class", SchuelerListe=fmt.RawBytes(u32(1)))
    variant("a list containing itself",
            KlassenListe=fmt.RawBytes(u32(90) + s(b"TKlassenListe") + LIST_HEADER
                                      + struct.pack("<i", 2) + u32(90) + u32(90)))
    variant("Boolean that is no identifier", DataModified=fmt.RawEnum("Ja"))
    variant("Boolean with a trailing blank", KeinKennwort=fmt.RawEnum("True "))
    variant("unknown Duplicates value",
            Noten=fmt.RawBytes(u32(90) + s(b"TNoten") + s(b"True") + s(b"dupAccepted")
                               + s(b"False") + struct.pack("<i", 0)))
    return cases


def expected_outcome(plain):
    """('load'|'version'|'password'|'ok', document or None); None if not predictable."""
    try:
        doc = fmt.decode(plain)
    except fmt.FormatError:
        return ("load", None)
    except fmt.Unmodelled:
        return None
    if doc["Version"] != 16:
        return ("version", doc)
    if doc["Kennwort"]:
        return ("password", doc)
    return ("ok", doc)


# --------------------------------------------------------------------------------------
# Running the tool


# The machine settings the tool reads (the local-machine registry) are the test's own,
# never those of the machine running it.
_MACHINE = tempfile.TemporaryDirectory(prefix="gradelux-cli-machine-")


def tool_env(machine=None, **extra):
    env = dict(os.environ, XDG_CONFIG_DIRS=machine or _MACHINE.name)
    env.pop("GRADELUX_PASSWORD", None)
    env.update(extra)
    return env


def run_tool(args, timeout=20, machine=None, tool=None, extra_env=None, **options):
    env = tool_env(machine, **(extra_env or {}))
    options.setdefault("stdout", subprocess.PIPE)
    options.setdefault("stderr", subprocess.PIPE)
    proc = subprocess.run([tool or TOOL] + args, timeout=timeout, check=False, env=env,
                          **options)
    proc.out = (proc.stdout or b"").decode("utf-8", errors="replace")
    proc.err = (proc.stderr or b"").decode("utf-8", errors="replace")
    return proc


def describe(proc):
    return "exit %s\nstderr: %s\nstdout: %s" % (proc.returncode, proc.err[:600],
                                                 proc.out[:300])


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return i
    return min(len(a), len(b)) if len(a) != len(b) else None


class ToolTestCase(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        if not TOOL:
            raise unittest.SkipTest("no gradelux-tool given (argument or GRADELUX_TOOL)")
        if not os.access(TOOL, os.X_OK):
            raise AssertionError("gradelux-tool not executable: %s" % TOOL)
        cls._tmp = tempfile.TemporaryDirectory(prefix="gradelux-cli-")
        cls.tmp = cls._tmp.name
        cls._counter = 0

    @classmethod
    def tearDownClass(cls):
        cls._tmp.cleanup()

    def path(self, name):
        type(self)._counter += 1
        return os.path.join(self.tmp, "%03d_%s" % (self._counter, name))

    def write_mym(self, plain, name="datei.mym"):
        path = self.path(name)
        with open(path, "wb") as f:
            f.write(fmt.encrypt(plain))
        return path

    def write_json(self, doc, name="datei.json"):
        path = self.path(name)
        with open(path, "w", encoding="utf-8") as f:
            json.dump(doc, f, ensure_ascii=False)
        return path

    def dump(self, path, *extra):
        proc = run_tool(["dump"] + list(extra) + [path])
        self.assertEqual(proc.returncode, 0, describe(proc))
        return fmt.loads_ordered(proc.out)

    def assertJsonEqual(self, expected, actual):
        diffs = fmt.compare_json(expected, actual)
        self.assertFalse(diffs, "\n".join(diffs[:15]))

    def assertLoadError(self, proc, path):
        self.assertEqual(proc.returncode, 1, describe(proc))
        self.assertIn(LOAD_MESSAGE % path, proc.err, describe(proc))


# --------------------------------------------------------------------------------------


class FormatModelTest(unittest.TestCase):
    """The model agrees with the worked examples it is written from."""

    def test_grade_list_body_bytes(self):
        writer = fmt.Encoder()
        writer._out, writer._table, writer._next_id = bytearray(), {}, 1
        writer._list_body([el("TNote", ID=3, Kuerzel="2", Bezeichnung="gut", Notenwert=2.0,
                              Notenart=1)], "TNote")
        self.assertEqual(bytes(writer._out).hex(), (
            "0400000054727565" "09000000647570416363657074" "0500000046616c7365" "01000000"
            "01000000" "05000000544e6f7465" "03000000" "0100000032" "03000000677574"
            "00000040" "01000000"))

    def test_fresh_file_prefix(self):
        plain = fmt.encode({})
        columns = b"".join((b"\x00" if i == 12 else b"\x01") + bytes(4) for i in range(30))
        flags = bytes([1, 1, 0, 0, 0, 0] + [0] * 11 + [0, 0, 0, 1, 0, 0, 0])
        self.assertEqual(plain[:178], columns + flags + b"\x10\0\0\0")
        self.assertEqual(fmt.decode(plain), fmt.default_document())

    def test_cipher_chains_blocks_and_enciphers_the_tail_with_the_last_block(self):
        key = fmt.key_for()
        iv = fmt.aes_ecb_encrypt(key, bytes(16))
        plain = bytes(range(37))
        cipher = fmt.encrypt(plain)
        c1 = fmt.aes_ecb_encrypt(key, bytes(a ^ b for a, b in zip(plain[:16], iv)))
        c2 = fmt.aes_ecb_encrypt(key, bytes(a ^ b for a, b in zip(plain[16:32], c1)))
        stream = fmt.aes_ecb_encrypt(key, c2)
        tail = bytes(a ^ b for a, b in zip(plain[32:], stream))
        self.assertEqual(cipher, c1 + c2 + tail)
        short = fmt.encrypt(b"abc")
        self.assertEqual(short, bytes(a ^ b for a, b in zip(b"abc", fmt.aes_ecb_encrypt(key, iv))))
        for n in (0, 15, 16, 17, 31, 32, 33):
            self.assertEqual(fmt.decrypt(fmt.encrypt(bytes(range(n)))), bytes(range(n)))

    def test_reader_rules(self):
        cases = dict(edge_case_streams())
        doc = fmt.decode(cases["negative string lengths"])
        self.assertEqual((doc["Lehrername"], doc["Zeitraum"], doc["IDMandant"]), ("", "", 4711))
        doc = fmt.decode(cases["over-long and empty Geschlecht"])
        self.assertEqual([x["Geschlecht"] for x in doc["SchuelerListe"]], ["M", "Ä", ""])
        self.assertEqual(fmt.decode(cases["identifiers in other letter case"]),
                         fmt.decode(fmt.encode(small_document())))
        doc = fmt.decode(cases["same remark twice in one list"])
        remarks = doc["SchuelerListe"][0]["Bemerkungen"]
        self.assertIs(remarks[0], remarks[2])
        doc = fmt.decode(cases["nil elements in lists"])
        self.assertEqual(doc["Noten"], [None, None])
        self.assertIsNone(doc["KlassenListe"][0])

    def test_every_hostile_stream_is_a_load_error_of_the_model(self):
        for name, plain in hostile_streams():
            with self.subTest(name):
                self.assertEqual(expected_outcome(plain), ("load", None))

    def test_text_round_trips_every_byte(self):
        data = bytes(range(256))
        self.assertEqual(fmt.encode_text(fmt.decode_text(data)), data)
        for bad in ("\u0080", "\u0151", "\U0001F600"):
            with self.assertRaises(ValueError):
                fmt.encode_text(bad)


class DumpEdgeCasesTest(ToolTestCase):
    """dump of streams only a raw writer produces equals the model's reading."""

    def test_edge_cases(self):
        for name, plain in edge_case_streams():
            with self.subTest(name):
                path = self.write_mym(plain)
                self.assertJsonEqual(fmt.decode(plain), self.dump(path))
                # the summary walks the same odd structures
                proc = run_tool(["info", path])
                self.assertEqual(proc.returncode, 0, describe(proc))
                n = count_missing(fmt.decode(plain))
                self.assertEqual(proc.out.splitlines()[0], "Aktuelle Datei: " + (
                    "%d Noten noch einzugeben" % n if n else "Alle Noten eingegeben"))


def nil_elements_document():
    """An empty entry first, in the middle and last of every list the file holds."""
    doc = small_document()

    def spread(items):
        middle = len(items) // 2
        return [None] + items[:middle] + [None] + items[middle:] + [None]

    for student in doc["SchuelerListe"]:
        for key, value in student.items():
            if isinstance(value, list):
                student[key] = spread(value)
    for key, value in doc.items():
        if isinstance(value, list) and key != "ColumnSettings":
            doc[key] = spread(value)
    return doc


class PackTest(ToolTestCase):
    """pack writes the model's canonical bytes, and dump followed by pack is lossless."""

    def regular_documents(self):
        docs = [("fresh file", {}), ("small", small_document()),
                ("every byte in texts", high_bytes_document()),
                ("numbers at their limits", limits_document()),
                ("negative zero", negative_zero_document()),
                ("sample data", sample_document())]
        nil_lists = small_document()
        nil_lists["Noten"] = None
        nil_lists["SchuelerListe"][0]["Kursliste"] = None
        docs.append(("nil list references", nil_lists))
        docs.append(("nil elements in every list", nil_elements_document()))
        # teacher names of 0 to 17 bytes give every tail length 0..15 of the cipher
        for n in range(18):
            docs.append(("teacher name of %d bytes" % n,
                         small_document(("Müller-Lüdenscheid" * 2)[:n])))
        return docs

    def check_pack(self, name, doc):
        expected_plain = fmt.encode(doc)
        expected = fmt.encrypt(expected_plain)
        packed = self.path("packed.mym")
        proc = run_tool(["pack", self.write_json(doc), packed])
        self.assertEqual(proc.returncode, 0, describe(proc))
        with open(packed, "rb") as f:
            actual = f.read()
        if actual != expected:
            at = first_difference(fmt.decrypt(actual), expected_plain)
            self.fail("%s: pack differs from the model at plaintext offset %s (%d vs %d bytes)"
                      "\nmodel: %s\ntool:  %s" % (
                          name, at, len(actual), len(expected),
                          expected_plain[at:at + 24].hex(" "),
                          fmt.decrypt(actual)[at:at + 24].hex(" ")))
        return packed, expected_plain

    def test_pack_and_dump_round_trip(self):
        for name, doc in self.regular_documents():
            with self.subTest(name):
                packed, plain = self.check_pack(name, doc)
                dumped = self.dump(packed)
                self.assertJsonEqual(fmt.decode(plain), dumped)
                repacked = self.path("repacked.mym")
                proc = run_tool(["pack", self.write_json(dumped), repacked])
                self.assertEqual(proc.returncode, 0, describe(proc))
                with open(repacked, "rb") as f, open(packed, "rb") as g:
                    self.assertTrue(f.read() == g.read(), "dump then pack changed the file")

    def test_tail_lengths_are_all_covered(self):
        tails = {len(fmt.encode(doc)) % 16 for name, doc in self.regular_documents()
                 if name.startswith("teacher name")}
        self.assertEqual(tails, set(range(16)))

    def test_missing_keys_take_defaults_and_nil_elements_are_kept(self):
        docs = [
            ("empty object", {}),
            ("partial", {"Lehrername": "Frau Weiß", "Settings": {"FehltageVisible": False},
                         "SchuelerListe": [{"Vorname": "Jörg", "Kursliste": [{}]}, {}]}),
            ("nil elements", {"KlassenListe": [None, {"ID": 5}, None], "Noten": [None]}),
        ]
        for name, doc in docs:
            with self.subTest(name):
                self.check_pack(name, doc)

    def test_texts_windows_1252_cannot_hold_are_refused(self):
        for text in ("Łukasz", "\u0080", "Grüße 😀"):
            with self.subTest(text):
                out = self.path("out.mym")
                with open(out, "wb") as f:
                    f.write(b"old contents")
                doc = small_document()
                doc["SchuelerListe"][2]["Vorname"] = text
                proc = run_tool(["pack", self.write_json(doc), out])
                self.assertEqual(proc.returncode, 1, describe(proc))
                with open(out, "rb") as f:
                    self.assertEqual(f.read(), b"old contents", "a failed pack touched OUT")

    def test_malformed_json_is_refused(self):
        src = self.path("broken.json")
        with open(src, "w") as f:
            f.write('{"Lehrername": "x",')
        out = self.path("out.mym")
        proc = run_tool(["pack", src, out])
        self.assertEqual(proc.returncode, 1, describe(proc))
        self.assertFalse(os.path.exists(out))


class HostileFilesTest(ToolTestCase):
    """Files that cannot be loaded end in the load message, quickly, never in a crash."""

    def run_all(self, cases):
        """cases: (name, plaintext or None, raw file bytes or None, expectation)."""
        def one(numbered):
            index, (name, plain, raw, expected) = numbered
            path = os.path.join(self.tmp, "hostile_%04d.mym" % index)
            with open(path, "wb") as f:
                f.write(raw if raw is not None else fmt.encrypt(plain))
            start = time.monotonic()
            try:
                proc = run_tool(["dump", path], timeout=1.0)
            except subprocess.TimeoutExpired:
                return name, "no answer within 1 s"
            elapsed = time.monotonic() - start
            return name, self.judge(proc, path, expected, elapsed)

        with ThreadPoolExecutor(max_workers=max(2, os.cpu_count() or 2)) as pool:
            failures = [(name, why) for name, why in pool.map(one, enumerate(cases)) if why]
        self.assertFalse(failures, "\n".join("%s: %s" % f for f in failures[:20])
                         + ("\n(%d failures)" % len(failures)))

    def judge(self, proc, path, expected, elapsed):
        kind, doc = expected
        if proc.returncode < 0:
            return "killed by signal %d" % -proc.returncode
        if kind == "load":
            if proc.returncode != 1 or (LOAD_MESSAGE % path) not in proc.err:
                return "expected the load message; " + describe(proc)
        elif kind in ("version", "password"):
            wanted = WRONG_PASSWORD if kind == "password" else (
                OLDER_VERSION if doc["Version"] < 16 else OTHER_VERSION)
            if proc.returncode != 1 or wanted not in proc.err:
                return "expected %r; %s" % (wanted, describe(proc))
        else:
            if proc.returncode != 0:
                return "the model loads this file; " + describe(proc)
            try:
                diffs = fmt.compare_json(doc, fmt.loads_ordered(proc.out))
            except ValueError as exc:
                diffs = ["invalid JSON: %s" % exc]
            if diffs:
                return "; ".join(diffs[:5])
        return None

    def test_structural_attacks_and_truncations(self):
        cases = [(name, plain, None, ("load", None)) for name, plain in hostile_streams()]
        rng = random.Random(16)
        cases += [("empty file", None, b"", ("load", None)),
                  ("file of 10 bytes", None, bytes(rng.randrange(256) for _ in range(10)),
                   ("load", None))]
        self.run_all(cases)

    def test_bit_flips_and_random_bytes(self):
        """Whatever the model makes of a damaged file, the tool must make the same."""
        rng = random.Random(6)
        plain = fmt.encode(small_document())
        cases = []
        for i in range(120):
            pos, bit = rng.randrange(len(plain)), rng.randrange(8)
            damaged = bytearray(plain)
            damaged[pos] ^= 1 << bit
            cases.append(("bit %d of byte %d flipped" % (bit, pos), bytes(damaged)))
        for i in range(30):
            n = rng.randrange(1, 3000)
            cases.append(("%d random bytes" % n, bytes(rng.randrange(256) for _ in range(n))))
        for i in range(20):
            keep = rng.randrange(len(plain))
            cases.append(("random bytes after offset %d" % keep,
                          plain[:keep] + bytes(rng.randrange(256) for _ in range(200))))
        runs = []
        for name, data in cases:
            expected = expected_outcome(data)
            if expected is not None:
                runs.append((name, data, None, expected))
        # flips in the ciphertext garble a whole block
        cipher = fmt.encrypt(plain)
        for i in range(20):
            damaged = bytearray(cipher)
            damaged[rng.randrange(len(cipher))] ^= 1 << rng.randrange(8)
            expected = expected_outcome(fmt.decrypt(bytes(damaged)))
            if expected is not None:
                runs.append(("ciphertext flip %d" % i, None, bytes(damaged), expected))
        self.run_all(runs)


class VersionAndPasswordTest(ToolTestCase):

    def file_with(self, **changes):
        doc = small_document()
        doc.update(changes)
        return self.write_mym(fmt.encode(doc))

    def test_other_versions_are_refused(self):
        for version, message in [(15, OLDER_VERSION), (-1, OLDER_VERSION), (0, OLDER_VERSION),
                                 (17, OTHER_VERSION), (2147483647, OTHER_VERSION)]:
            for command in ("dump", "info"):
                with self.subTest(version=version, command=command):
                    proc = run_tool([command, self.file_with(Version=version)])
                    self.assertEqual(proc.returncode, 1, describe(proc))
                    self.assertIn(message, proc.err)
                    self.assertEqual(proc.out, "")

    def test_version_is_checked_before_the_password(self):
        path = self.file_with(Version=17, Kennwort=fmt.decode_text(fmt.invert_text(b"x")))
        proc = run_tool(["dump", "--password", "x", path])
        self.assertEqual(proc.returncode, 1, describe(proc))
        self.assertIn(OTHER_VERSION, proc.err)

    def test_password(self):
        for secret in ("Geheim", "Prüfung§1"):
            scrambled = fmt.decode_text(fmt.invert_text(fmt.encode_text(secret)))
            doc = small_document()
            doc["Kennwort"] = scrambled
            plain = fmt.encode(doc)
            path = self.write_mym(plain)
            for command in ("dump", "info"):
                for given in (None, "", secret.lower(), secret.upper(), secret + " ",
                              secret[:-1]):
                    with self.subTest(secret=secret, command=command, given=given):
                        args = [command] + (["--password", given] if given is not None else [])
                        proc = run_tool(args + [path])
                        self.assertEqual(proc.returncode, 1, describe(proc))
                        self.assertIn(WRONG_PASSWORD, proc.err)
                        self.assertEqual(proc.out, "")
            with self.subTest(secret=secret, given="right"):
                self.assertJsonEqual(fmt.decode(plain), self.dump(path, "--password", secret))
                proc = run_tool(["info", "--password", secret, path])
                self.assertEqual(proc.returncode, 0, describe(proc))

    def protected_file(self, secret):
        doc = small_document()
        doc["Kennwort"] = fmt.decode_text(fmt.invert_text(fmt.encode_text(secret)))
        plain = fmt.encode(doc)
        return self.write_mym(plain), plain

    def test_password_without_the_command_line(self):
        secret = "Prüfung§1"
        path, plain = self.protected_file(secret)
        wrong = "Falsch§2"

        def file_with(text):
            name = self.path("kennwort.txt")
            with open(name, "wb") as f:
                f.write(text.encode("utf-8"))
            return name

        # (arguments, environment, standard input, opens)
        cases = [
            (["--password-file", file_with(secret + "\nzweite Zeile\n")], {}, None, True),
            (["--password-file=" + file_with(secret + "\r\n")], {}, None, True),
            (["--password-file", file_with(secret)], {}, None, True),
            (["--password", "-"], {}, secret + "\n", True),
            (["--password=-"], {}, secret, True),
            ([], {"GRADELUX_PASSWORD": secret}, None, True),
            # An option wins over the environment.
            (["--password-file", file_with(secret)], {"GRADELUX_PASSWORD": wrong}, None, True),
            (["--password-file", file_with(wrong)], {}, None, False),
            (["--password", "-"], {}, wrong + "\n", False),
            ([], {"GRADELUX_PASSWORD": wrong}, None, False),
        ]
        for args, env, given, opens in cases:
            with self.subTest(args=args, env=env, stdin=given):
                proc = run_tool(["dump"] + args + [path], extra_env=env,
                                input=(given or "").encode("utf-8"))
                if opens:
                    self.assertEqual(proc.returncode, 0, describe(proc))
                    self.assertJsonEqual(fmt.decode(plain), fmt.loads_ordered(proc.out))
                else:
                    self.assertEqual(proc.returncode, 1, describe(proc))
                    self.assertIn(WRONG_PASSWORD, proc.err)
                    self.assertNotIn(wrong, proc.err + proc.out)

        missing = os.path.join(self.tmp, "kein-kennwort.txt")
        for source in (missing, self.tmp):
            with self.subTest(password_file=source):
                proc = run_tool(["info", "--password-file", source, path])
                self.assertEqual(proc.returncode, 1, describe(proc))
                self.assertIn('Die Kennwortdatei "%s" kann nicht gelesen werden.\n' % source,
                              proc.err)
        for args in (["--password-file"], ["--password", "-", "--password-file", missing],
                     ["--password-file", ""]):
            with self.subTest(usage=args):
                self.assertEqual(run_tool(["dump"] + args + [path]).returncode, 2)

    def test_password_typed_at_a_terminal_is_not_shown(self):
        secret = "Tastatur§3"
        path, plain = self.protected_file(secret)
        master, slave = pty.openpty()
        try:
            proc = subprocess.Popen([TOOL, "info", "--password", "-", path], env=tool_env(),
                                    stdin=slave, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            os.close(slave)
            slave = None
            # Typed once echo is off: the prompt stands on the error output.
            prompt = b""
            while b"Kennwort: " not in prompt:
                chunk = os.read(proc.stderr.fileno(), 64)
                if not chunk:
                    break
                prompt += chunk
            os.write(master, secret.encode() + b"\n")
            out, err = proc.communicate(timeout=20)
            shown = b""
            while True:
                try:
                    chunk = os.read(master, 4096)
                except OSError:  # the tool has gone, and the terminal with it
                    break
                if not chunk:
                    break
                shown += chunk
        finally:
            os.close(master)
            if slave is not None:
                os.close(slave)
        self.assertEqual(proc.returncode, 0, (prompt + err).decode(errors="replace"))
        self.assertIn(b"Kennwort: ", prompt)
        self.assertNotIn(secret.encode(), shown + prompt + err + out)

    def test_help_warns_against_the_password_on_the_command_line(self):
        proc = run_tool(["--help"])
        self.assertIn("--password-file DATEI", proc.out)
        self.assertIn("GRADELUX_PASSWORD", proc.out)
        self.assertIn("jeder Benutzer", proc.out)

    def test_password_never_shows_in_the_process_list(self):
        secret = "Geheim-Prozessliste"
        path, plain = self.protected_file(secret)
        fifo = self.path("kennwort.fifo")
        os.mkfifo(fifo)
        for args in (["--password", "-"], ["--password-file", fifo]):
            with self.subTest(args=args):
                proc = subprocess.Popen([TOOL, "dump"] + args + [path], env=tool_env(),
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)
                try:
                    # The tool waits for its pass word: what every user sees of it now.
                    deadline = time.monotonic() + 10
                    while True:
                        listing = subprocess.run(
                            ["ps", "-ww", "-o", "args=", "-p", str(proc.pid)],
                            stdout=subprocess.PIPE, check=False).stdout
                        if b"dump" in listing or time.monotonic() > deadline:
                            break
                        time.sleep(0.05)
                    self.assertIn(path.encode(), listing)
                    if args[0] == "--password":
                        proc.stdin.write(secret.encode() + b"\n")
                    else:
                        with open(fifo, "w", encoding="utf-8") as f:
                            f.write(secret + "\n")
                    out, err = proc.communicate(timeout=20)
                finally:
                    if proc.poll() is None:
                        proc.kill()
                        proc.communicate()
                self.assertNotIn(secret.encode(), listing)
                self.assertEqual(proc.returncode, 0, err.decode(errors="replace"))
                self.assertJsonEqual(fmt.decode(plain), fmt.loads_ordered(out.decode()))

    def test_password_given_for_a_file_without_one_is_ignored(self):
        plain = fmt.encode(small_document())
        self.assertJsonEqual(fmt.decode(plain),
                             self.dump(self.write_mym(plain), "--password", "egal"))

    def test_missing_file_or_folder(self):
        for path in (os.path.join(self.tmp, "fehlt.mym"), self.tmp):
            for command in ("dump", "info"):
                with self.subTest(path=path, command=command):
                    proc = run_tool([command, path])
                    self.assertEqual(proc.returncode, 1, describe(proc))
                    self.assertIn("existiert nicht.", proc.err)


class InfoTest(ToolTestCase):

    def info_lines(self, doc, name="Zeugnis 5ä Müller.mym"):
        folder = os.path.join(self.tmp, "Ordner mit Ümlaut %d" % id(doc))
        os.makedirs(folder, exist_ok=True)
        path = os.path.join(folder, name)
        with open(path, "wb") as f:
            f.write(fmt.encrypt(fmt.encode(doc)))
        mtime = 1276252496  # 2010-06-11 10:34:56 UTC
        os.utime(path, (mtime, mtime))
        stamp = time.strftime("%d.%m.%Y %H:%M:%S", time.localtime(mtime))
        proc = run_tool(["info", path])
        self.assertEqual(proc.returncode, 0, describe(proc))
        return proc.out.rstrip("\n").split("\n"), folder, name, stamp

    def grades_document(self):
        doc = small_document()
        doc["ColumnSettings"][1]["Visible"] = False   # IDNote2 hidden
        doc["ColumnSettings"][6]["Visible"] = True
        done = {f: 1 for f in GRADE_FIELDS}
        doc["SchuelerListe"] = [
            el("TSchueler", Vorname="A", Kursliste=[
                el("TKurs", **dict(done, IDNote1=0, IDNote2=0, IDNote3=-1)),  # counts 1
                el("TKurs", **dict(done, IDEndnote2=0, IDZusatzNote1=0, IDVornote=0))]),
            el("TSchueler", Vorname="B", Kursliste=[el("TKurs", **done)]),
            el("TSchueler", Vorname="C", Kursliste=[]),
        ]
        return doc

    def test_summary_lines(self):
        doc = self.grades_document()
        lines, folder, name, stamp = self.info_lines(doc)
        self.assertEqual(lines, [
            "Aktuelle Datei: 2 Noten noch einzugeben",
            "Dateiname: " + name,
            "Verzeichnis: " + folder,
            "Erstellt: " + stamp,
            "Geändert: " + stamp,
            "Signatur: Frau Müller-Lüdenscheid , ID = 137",
            "Zeitraum: 2009/10 – 2. Halbjahr , ID = 22",
            "Mandant: 4711",
            "Anzahl der Schüler: 3",
            "Bemerkung:",
            "Bitte bis Freitag abgeben.",
            "Gruß, Sekretariat",
        ])

    def test_relative_path_names_its_folder(self):
        lines, folder, name, _ = self.info_lines(self.grades_document())
        for relative in (name, os.path.join(".", name)):
            with self.subTest(relative):
                proc = run_tool(["info", relative], cwd=folder)
                self.assertEqual(proc.returncode, 0, describe(proc))
                self.assertIn("Verzeichnis: " + folder, proc.out.split("\n"))

    def test_missing_grades_count(self):
        every = {0: True, 1: True, 6: True}
        variants = [("hidden columns do not count", {0: False, 1: False, 6: False}, None, 0),
                    ("every grade column visible", every, None, 3),
                    ("a class graded with marks", every, 1, 3),
                    ("a class graded in words counts as well", every, 2, 3)]
        for name, visibility, kind, expected in variants:
            with self.subTest(name):
                doc = self.grades_document()
                for column, visible in visibility.items():
                    doc["ColumnSettings"][column]["Visible"] = visible
                if kind is not None:
                    doc["KlassenListe"] = [el("TKlasse", ID=7, Kuerzel="7a", Notenart=kind)]
                    doc["SchuelerListe"][0]["IDKlasse"] = 7
                self.assertEqual(count_missing(doc), expected)
                lines = self.info_lines(doc)[0]
                self.assertEqual(lines[0], "Aktuelle Datei: " + (
                    "%d Noten noch einzugeben" % expected if expected
                    else "Alle Noten eingegeben"))

    def test_defaults_and_empty_remark(self):
        doc = {"SchuelerListe": []}
        lines = self.info_lines(doc)[0]
        self.assertEqual(lines[0], "Aktuelle Datei: Alle Noten eingegeben")
        self.assertIn("Signatur:  , ID = -1", lines)
        self.assertIn("Mandant: -1", lines)
        self.assertIn("Anzahl der Schüler: 0", lines)
        self.assertEqual(lines[-1], "Bemerkung:")


# Library wording that must never reach the user.
JARGON = ("Permission denied", "Resource temporarily unavailable", "File name too long",
          "json.exception", "basic_filebuf", "bad_alloc", "std::")
NOT_REGULAR = ("Der Name bezeichnet keine gewöhnliche Datei, sondern zum Beispiel ein Gerät "
               "oder eine Pipe.")
HELD = "Die Datei wird bereits von einem anderen Programm verwendet."


def describe_path(path):
    """What a path names, links followed, with a regular file's bytes."""
    try:
        st = os.stat(path)
    except FileNotFoundError:
        return "nothing"
    if stat.S_ISFIFO(st.st_mode):
        return "fifo"
    if stat.S_ISCHR(st.st_mode):
        return "device"
    if stat.S_ISDIR(st.st_mode):
        return "folder"
    with open(path, "rb") as f:
        return f.read()


def as_nobody():
    """preexec_fn: run the tool as an unprivileged user, where root would pass every check."""
    if os.geteuid() == 0:
        os.setgroups([])
        os.setgid(65534)
        os.setuid(65534)


class DataSafetyTest(ToolTestCase):
    """Targets that must not be replaced, files that must not be read, and the reasons."""

    def folder(self, name):
        path = self.path(name)
        os.mkdir(path)
        return path

    def test_pack_refuses_what_is_no_writable_regular_file(self):
        json_path = self.write_json(small_document())
        cases = [("read-only file", "Die Datei ist schreibgeschützt."),
                 ("fifo", NOT_REGULAR), ("link to a fifo", NOT_REGULAR),
                 ("folder", "Der Name bezeichnet einen Ordner, keine Datei.")]
        if os.geteuid() == 0:
            cases += [("device", NOT_REGULAR), ("link to a device", NOT_REGULAR)]
        for name, reason in cases:
            with self.subTest(name):
                folder = self.folder("ziel")
                target = os.path.join(folder, "ziel.mym")
                if name == "read-only file":
                    with open(target, "wb") as f:
                        f.write(b"alt")
                    os.chmod(target, 0o444)
                elif name == "folder":
                    os.mkdir(target)
                elif "fifo" in name:
                    os.mkfifo(os.path.join(folder, "pipe"))
                elif "device" in name:
                    # the null device's numbers, as a node of our own
                    os.mknod(os.path.join(folder, "geraet"), 0o666 | stat.S_IFCHR,
                             os.makedev(1, 3))
                if name.startswith("link to"):
                    os.symlink(os.path.join(folder, "pipe" if "fifo" in name else "geraet"),
                               target)
                elif name in ("fifo", "device"):
                    target = os.path.join(folder, "pipe" if name == "fifo" else "geraet")
                before, entries = describe_path(target), sorted(os.listdir(folder))
                proc = run_tool(["pack", json_path, target], timeout=10)
                self.assertEqual(proc.returncode, 1, describe(proc))
                self.assertIn('Die Datei "%s" konnte nicht gespeichert werden.\n%s'
                              % (target, reason), proc.err)
                self.assertEqual(describe_path(target), before)
                self.assertEqual(sorted(os.listdir(folder)), entries)

    def test_dump_refuses_special_and_huge_files_at_once(self):
        folder = self.folder("lesen")
        fifo, huge = os.path.join(folder, "pipe.mym"), os.path.join(folder, "riesig.mym")
        os.mkfifo(fifo)
        with open(huge, "wb") as f:
            f.truncate(2 << 30)  # sparse
        for path, reason in ((fifo, NOT_REGULAR), (huge, "Die Datei ist zu groß.")):
            with self.subTest(path):
                proc = run_tool(["dump", path], timeout=10)
                self.assertEqual(proc.returncode, 1, describe(proc))
                self.assertIn('Die Datei "%s" konnte nicht geladen werden.\n\r%s'
                              % (path, reason), proc.err)
                self.assertEqual(proc.out, "")
        self.assertEqual(describe_path(fifo), "fifo")

    def test_every_failure_gives_a_german_reason(self):
        folder = self.folder("gruende")
        good_json = self.write_json(small_document())
        out = os.path.join(folder, "out.mym")

        def json_file(name, text):
            path = os.path.join(folder, name)
            with open(path, "w") as f:
                f.write(text)
            return path

        big_json = os.path.join(folder, "gross.json")
        with open(big_json, "wb") as f:
            f.truncate((512 << 20) + 1)  # sparse: refused by its size alone
        held = self.write_mym(fmt.encode(small_document()), "belegt.mym")
        secret = self.write_mym(fmt.encode(small_document()), "geheim.mym")
        os.chmod(secret, 0o600 if os.geteuid() == 0 else 0)
        os.chmod(self.tmp, 0o711)  # the file itself is what may not be read
        # The unprivileged user may not reach the build folder (a private
        # temporary clone, say): it runs a copy of the tool from here.
        tool_copy = os.path.join(self.tmp, "gradelux-tool")
        shutil.copyfile(TOOL, tool_copy)
        os.chmod(tool_copy, 0o755)
        cases = [
            ("input is a folder", ["pack", folder, out], {},
             'Die Datei "%s" kann nicht gelesen werden.\nDer Name bezeichnet einen Ordner, '
             'keine Datei.' % folder),
            ("number too large", ["pack", json_file("zahl.json", '{"IDLehrer": 1e400}'), out], {},
             "Die JSON-Daten enthalten eine Zahl außerhalb des darstellbaren Bereichs."),
            ("nested too deep", ["pack", json_file("tief.json", "[" * 300 + "]" * 300), out], {},
             "Die JSON-Daten sind tiefer als 256 Ebenen verschachtelt."),
            ("input over 512 MiB", ["pack", big_json, out], {},
             'Die Datei "%s" kann nicht gelesen werden.\nDie Datei ist größer als 512 MiB.'
             % big_json),
            ("name too long", ["pack", good_json, os.path.join(folder, "n" * 300 + ".mym")], {},
             "Der Dateiname ist zu lang."),
            ("held by another program", ["dump", held], {"hold": held},
             LOAD_MESSAGE.split("\n")[0] % held + "\n\r" + HELD),
            ("no permission to read", ["dump", secret],
             {"preexec_fn": as_nobody, "tool": tool_copy},
             "Sie haben keine Berechtigung, die Datei zu lesen."),
        ]
        for name, args, options, message in cases:
            with self.subTest(name):
                options = dict(options)
                hold = options.pop("hold", None)
                if hold:
                    holder = open(hold, "rb")
                    fcntl.flock(holder, fcntl.LOCK_EX | fcntl.LOCK_NB)
                try:
                    proc = run_tool(args, timeout=10, **options)
                finally:
                    if hold:
                        holder.close()
                self.assertEqual(proc.returncode, 1, describe(proc))
                self.assertIn(message, proc.err)
                for word in JARGON:
                    self.assertNotIn(word, proc.err)
                self.assertFalse(os.path.exists(out))

    def test_output_that_cannot_take_it_all_is_an_error(self):
        path = self.write_mym(fmt.encode(sample_document()), "ausgabe.mym")
        closed_read, closed_write = os.pipe()
        os.close(closed_read)
        try:
            # A caller that ignores SIGPIPE gets the message instead of a silent death.
            targets = [("full disk", "/dev/full", {}),
                       ("closed pipe", closed_write, {"restore_signals": False})]
            for target, out, options in targets:
                for command in ("dump", "info"):
                    with self.subTest(target=target, command=command):
                        sink = open(out, "wb") if isinstance(out, str) else out
                        try:
                            proc = run_tool([command, path], stdout=sink, **options)
                        finally:
                            if isinstance(out, str):
                                sink.close()
                        self.assertEqual(proc.returncode, 1, describe(proc))
                        self.assertIn("Die Ausgabe konnte nicht vollständig geschrieben werden.",
                                      proc.err)
        finally:
            os.close(closed_write)

    def test_no_carriage_returns_on_a_terminal(self):
        path = self.write_mym(b"", "leer.mym")
        master, slave = pty.openpty()
        tty.setraw(slave)  # the terminal passes bytes as written
        try:
            proc = run_tool(["dump", path], stderr=slave)
            os.close(slave)
            slave = None
            err = b""
            while True:
                try:
                    chunk = os.read(master, 4096)
                except OSError:  # the other end is gone
                    break
                if not chunk:
                    break
                err += chunk
        finally:
            os.close(master)
            if slave is not None:
                os.close(slave)
        self.assertEqual(proc.returncode, 1)
        self.assertNotIn(b"\r", err)
        self.assertIn(('Die Datei "%s" konnte nicht geladen werden.\nVermutlich' % path)
                      .encode(), err)

    def test_the_machine_pass_phrase_is_used(self):
        machine = self.folder("machine")
        os.mkdir(os.path.join(machine, "Quennel Software"))
        with open(os.path.join(machine, "Quennel Software", "registry.ini"), "w") as f:
            f.write("[Software]\nQuennel%20Software\\Gradelux%206\\FileCipherPassphrase="
                    "Anderes-Kennwort\n")
        doc = small_document()
        packed = self.path("anders.mym")
        proc = run_tool(["pack", self.write_json(doc), packed], machine=machine)
        self.assertEqual(proc.returncode, 0, describe(proc))
        with open(packed, "rb") as f:
            self.assertEqual(fmt.decrypt(f.read(), b"Anderes-Kennwort"), fmt.encode(doc))
        proc = run_tool(["dump", packed], machine=machine)
        self.assertEqual(proc.returncode, 0, describe(proc))
        self.assertLoadError(run_tool(["dump", packed]), packed)

    def test_pack_writes_another_version_only_when_asked(self):
        doc = small_document()
        doc["Version"] = 15
        src, out = self.write_json(doc), self.path("v15.mym")
        proc = run_tool(["pack", src, out])
        self.assertEqual(proc.returncode, 1, describe(proc))
        self.assertIn("Version 15", proc.err)
        self.assertIn("--any-version", proc.err)
        self.assertFalse(os.path.exists(out))
        proc = run_tool(["pack", "--any-version", src, out])
        self.assertEqual(proc.returncode, 0, describe(proc))
        self.assertEqual(fmt.load_file(out)["Version"], 15)


class UsageTest(ToolTestCase):

    def test_usage_errors_exit_2(self):
        some = self.write_mym(fmt.encode({}))
        for args in ([], ["frobnicate"], ["frobnicate", some], ["dump"], ["info"],
                     ["dump", "--password"], ["dump", "--bogus", some], ["dump", some, some],
                     ["pack"], ["pack", some], ["pack", some, some, some],
                     ["pack", "--any-version", some]):
            with self.subTest(args=args):
                proc = run_tool(args)
                self.assertEqual(proc.returncode, 2, describe(proc))
                self.assertEqual(proc.out, "")


if __name__ == "__main__":
    unittest.main()
