#!/usr/bin/env python3
"""Independent reader and writer of Gradelux teacher data files (.mym).

Written from the format description alone, without looking at the C++ code, so that the
command-line tool can be checked against a second implementation.  Standard library only;
AES comes from the `openssl` command line.

A document is a Python dict in the JSON shape of `gradelux-tool dump`: "ColumnSettings",
"Settings", then the root's published properties; lists are Python lists of element dicts
(or None), a nil list reference is None.  Non-finite floats are the strings "NaN",
"Infinity", "-Infinity".

The writer can also produce streams JSON cannot express (back-references, other letter case
of enumeration identifiers, negative string lengths, nil list elements, odd identity
numbers, verbatim byte patches) through the Raw* markers and the Encoder options.

Command line:
  mymformat.py decode FILE.mym            JSON of the file on stdout
  mymformat.py encode IN.json OUT.mym     write a file from JSON
  mymformat.py decrypt FILE.mym OUT.bin   plaintext (object stream) of a file
  mymformat.py encrypt IN.bin OUT.mym     encipher a plaintext
  mymformat.py key                        key and IV in hex (for openssl)
"""

import hashlib
import json
import math
import struct
import subprocess
import sys

PASSPHRASE = b"58KWt&9"
VERSION = 16

# --------------------------------------------------------------------------------------
# Text: Windows-1252, with the five undefined bytes mapped to the C1 code points of the
# same value so that every byte string survives decode/encode.

UNDEFINED_1252 = frozenset((0x81, 0x8D, 0x8F, 0x90, 0x9D))
_DECODE_TABLE = [
    chr(b) if b in UNDEFINED_1252 else bytes([b]).decode("cp1252") for b in range(256)
]
_ENCODE_TABLE = {ch: b for b, ch in enumerate(_DECODE_TABLE)}


def decode_text(data):
    return "".join(_DECODE_TABLE[b] for b in data)


def encode_text(text):
    """Windows-1252 bytes of text; ValueError if a character has no byte."""
    try:
        return bytes(_ENCODE_TABLE[ch] for ch in text)
    except KeyError as exc:
        raise ValueError("character %r cannot be written in Windows-1252" % exc.args[0])


def invert_text(data):
    """The scrambled form of a password (each byte complemented)."""
    return bytes(255 - b for b in data)


# --------------------------------------------------------------------------------------
# Class tables.  Kinds: i32, i16, str, short1 (short string of at most 1 character), bool,
# single, double (every date-time), and ("ref", ListClass) for writable list properties.

EMPTY_DATE = -700000.0

_KEY_TABLE = [("Kuerzel", "str", ""), ("Bezeichnung", "str", "")]

ELEMENT_CLASSES = {
    "TKlasse": [("ID", "i32", -1), ("Kuerzel", "str", ""), ("Notenart", "i32", 0)],
    "TBemerkung": [("Merkmal", "str", ""), ("Position", "i32", 0), ("Text", "str", ""),
                   ("Kuerzel", "str", "")],
    "TBeurteilung": [("Kuerzel", "str", ""), ("Text", "str", "")],
    "TVersetzungsart": _KEY_TABLE,
    "TEmpfehlung": _KEY_TABLE,
    "TFachstatus": _KEY_TABLE,
    "TUnterrichtsart": _KEY_TABLE,
    "TNiveau": _KEY_TABLE,
    "TAbschluss": _KEY_TABLE,
    "TAbschlussart": _KEY_TABLE,
    "TNote": [("ID", "i32", -1), ("Kuerzel", "str", ""), ("Bezeichnung", "str", ""),
              ("Notenwert", "single", 0.0), ("Notenart", "i32", -1)],
    "TKurs": (
        [("TavoranID", "i32", -1), ("FachID", "i32", -1), ("Kuerzel", "str", "")]
        + [("IDNote%d" % i, "i32", 0) for i in range(1, 6)]
        + [("IDEndnote1", "i32", 0), ("IDEndnote2", "i32", 0)]
        + [("IDZusatzNote%d" % i, "i32", 0) for i in range(1, 10)]
        + [("IDVornote", "i32", 0), ("Fachstatus", "str", ""), ("Unterrichtsart", "str", ""),
           ("Niveau", "str", ""), ("Schwerpunkt", "str", ""), ("Merkmal", "str", ""),
           ("Mahnung", "i16", -1), ("KursNr", "i32", -1), ("KursNrNull", "bool", True),
           ("Position", "i32", -1), ("Faktor", "single", -1.0), ("FaktorNull", "bool", True),
           ("Beurteilung", "str", ""), ("Tutor", "str", ""), ("Fachlehrer", "str", ""),
           ("VergesseneAM", "i32", 0), ("VergesseneAMNull", "bool", True),
           ("VergesseneHA", "i32", 0), ("VergesseneHANull", "bool", True)]
    ),
    "TSchueler": [
        ("Ausbildungsjahr", "i32", 0), ("Bemerkungen", ("ref", "TZeugnisbemerkungen"), []),
        ("Fehlstunden", "i32", -1), ("FehlstundenUnentschuldigt", "i32", -1),
        ("Fehltage", "i32", -1), ("FehltageUnentschuldigt", "i32", -1),
        ("FehltagePraktikum", "i32", -1), ("FehltagePraktikumUnentschuldigt", "i32", -1),
        ("Geburtsdatum", "double", EMPTY_DATE), ("Geschlecht", "short1", "M"),
        ("ID", "i32", -1), ("IDKlasse", "i32", -1), ("IDVerhalten", "i32", -1),
        ("IDMitarbeit", "i32", -1), ("Kursliste", ("ref", "TKursListe"), []),
        ("Nachname", "str", ""), ("Schulbesuchsjahr", "i32", -1),
        ("TeilnahmeAnZusatzangebot", "bool", False), ("Unterrichtstage", "i32", -1),
        ("Versaeumnisse", "i32", -1), ("VonSportBefreit", "bool", False),
        ("Vorname", "str", ""), ("Zeugnisdatum", "double", EMPTY_DATE),
        ("ZeugniskonferenzAm", "double", EMPTY_DATE), ("Versetzt", "str", ""),
        ("VersetztAm", "double", EMPTY_DATE), ("Versetzungsart", "str", ""),
        ("Zugang", "double", EMPTY_DATE), ("Abgang", "double", EMPTY_DATE),
        ("Schulformeintritt", "double", EMPTY_DATE), ("Empfehlung", "str", ""),
        ("Abschluss1", "str", ""), ("AbschlussArt1", "str", ""),
        ("AbschlussDatum1", "double", EMPTY_DATE), ("AbschlussNote1", "single", -1.0),
        ("Abschluss2", "str", ""), ("AbschlussArt2", "str", ""),
        ("AbschlussDatum2", "double", EMPTY_DATE), ("AbschlussNote2", "single", -1.0),
        ("LehrerTyp", "i32", -1), ("Personalnummer", "str", ""),
        ("Leistungsanforderung", "str", ""),
    ],
}

LIST_CLASSES = {
    "TKlassenListe": "TKlasse",
    "TZeugnisbemerkungen": "TBemerkung",
    "TZeugnisbeurteilungen": "TBeurteilung",
    "TVersetzungsarten": "TVersetzungsart",
    "TEmpfehlungen": "TEmpfehlung",
    "TFachstati": "TFachstatus",
    "TUnterrichtsarten": "TUnterrichtsart",
    "TNiveaus": "TNiveau",
    "TAbschluesse": "TAbschluss",
    "TAbschlussarten": "TAbschlussart",
    "TNoten": "TNote",
    "TKursListe": "TKurs",
    "TSchuelerListe": "TSchueler",
}

ROOT_PROPERTIES = [
    ("Version", "i32", VERSION), ("FehltageStundenOpt", "i32", -1),
    ("KeinKennwort", "bool", False), ("Kennwort", "str", ""), ("DataModified", "bool", False),
    ("KlassenListe", ("ref", "TKlassenListe"), []), ("FileName", "str", ""),
    ("SchuelerListe", ("ref", "TSchuelerListe"), []),
    ("ZeugnisBemerkungen", ("ref", "TZeugnisbemerkungen"), []),
    ("Noten", ("ref", "TNoten"), []),
    ("Zeugnisbeurteilungen", ("ref", "TZeugnisbeurteilungen"), []),
    ("Versetzungsarten", ("ref", "TVersetzungsarten"), []),
    ("Empfehlungen", ("ref", "TEmpfehlungen"), []),
    ("Unterrichtsarten", ("ref", "TUnterrichtsarten"), []),
    ("Fachstati", ("ref", "TFachstati"), []), ("Niveaus", ("ref", "TNiveaus"), []),
    ("Abschluesse", ("ref", "TAbschluesse"), []),
    ("Abschlussarten", ("ref", "TAbschlussarten"), []),
    ("IDMandant", "i32", -1), ("IDLehrer", "i32", -1), ("IDZeitraum", "i32", -1),
    ("Lehrername", "str", ""), ("Zeitraum", "str", ""), ("Bemerkungen", "str", ""),
    ("VisibleWeitereDaten", "bool", True), ("GradeluxProfessional", "bool", False),
]

# Course columns carried by the root's own data; only entry 12 (Beurteilung) starts hidden.
COLUMN_NAMES = (
    ["IDNote%d" % i for i in range(1, 6)]
    + ["IDEndnote1", "IDEndnote2", "Fachstatus", "Schwerpunkt", "Unterrichtsart", "Merkmal",
       "Position", "Beurteilung", "Tutor", "Fachlehrer", "Niveau", "Mahnung",
       "Personalnummer"]
    + ["IDZusatzNote%d" % i for i in range(1, 10)]
    + ["IDVornote", "VergesseneHA", "VergesseneAM"]
)
COLUMN_DEFAULT_VISIBLE = [i != 12 for i in range(30)]

SETTINGS = [
    ("PositionEditable", True), ("MerkmalEditable", True), ("NiveauEditable", False),
    ("MahnungEditable", False), ("UnterrichtsartEditable", False),
    ("FachstatusEditable", False), ("Abschluss1Visible", False),
    ("Abschlussart1Visible", False), ("Abschlussdatum1Visible", False),
    ("Abschlussnote1Visible", False), ("Abschluss2Visible", False),
    ("Abschlussart2Visible", False), ("Abschlussdatum2Visible", False),
    ("Abschlussnote2Visible", False), ("VersetztVisible", False),
    ("ZeugniskonferenzVisible", False), ("ZeugnisdatumVisible", False),
    ("PersonalnrEditable", False), ("LeistungsanforderungVisible", False),
    ("VersetzungsartVisible", False), ("FehltageVisible", True),
    ("VersaeumnisseVisible", False), ("UnterrichtstageVisible", False),
    ("FehltagePraktikumVisible", False),
]

# Every class name the program registers; any other name is an unknown class.
REGISTERED_CLASSES = frozenset(
    ["TVelquinHashMap", "TVelquinHashSet", "TVelquinArrayList", "TVelquinLinkedList",
     "TVelquinReference", "TVelquinBinary", "TVelquinBitmap", "TVelquinIcon",
     "TVelquinBoolean", "TVelquinChar", "TVelquinSmallInt", "TVelquinShortInt",
     "TVelquinLongInt", "TVelquinInt64", "TVelquinByte", "TVelquinWord", "TVelquinLongWord",
     "TVelquinSingle", "TVelquinDouble", "TVelquinExtended", "TVelquinCurrency",
     "TVelquinDateTime", "TVelquinString", "TVelquinGuid", "TVelquinStringArray",
     "TVelquinIntegerArray", "TVelquinShortIntMatrix", "TVelquinStack", "TVelquinQueue"]
    + list(ELEMENT_CLASSES) + list(LIST_CLASSES) + ["TGradeluxDatei"]
)

BOOL_IDENTIFIERS = ("False", "True")
DUPLICATES_IDENTIFIERS = ("dupIgnore", "dupAccept", "dupError")

# Kind of every scalar JSON key, for comparing numbers (no key has two scalar kinds).
FIELD_KINDS = {}
for _props in list(ELEMENT_CLASSES.values()) + [ROOT_PROPERTIES]:
    for _name, _kind, _default in _props:
        if not isinstance(_kind, tuple):  # lists compare structurally
            assert FIELD_KINDS.setdefault(_name, _kind) == _kind, _name
for _name, _default in SETTINGS:
    FIELD_KINDS[_name] = "bool"
FIELD_KINDS["Visible"] = "bool"
FIELD_KINDS["Caption"] = "str"


def default_element(cls):
    return {name: _copy_default(default) for name, _kind, default in ELEMENT_CLASSES[cls]}


def default_document():
    doc = {
        "ColumnSettings": [{"Visible": v, "Caption": ""} for v in COLUMN_DEFAULT_VISIBLE],
        "Settings": {name: value for name, value in SETTINGS},
    }
    for name, _kind, default in ROOT_PROPERTIES:
        doc[name] = _copy_default(default)
    return doc


def _copy_default(value):
    return list(value) if isinstance(value, list) else value


# --------------------------------------------------------------------------------------
# Cipher: AES-128 with key MD5(pass phrase), IV = E(0^16), CBC over the complete blocks,
# a tail of L mod 16 bytes XORed with E(last ciphertext block, or the IV).

def key_for(passphrase=PASSPHRASE):
    return hashlib.md5(passphrase).digest()


def _openssl_enc(args, data):
    if not data:
        return b""
    proc = subprocess.run(["openssl", "enc"] + args, input=data, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, check=False)
    if proc.returncode != 0 or len(proc.stdout) != len(data):
        raise RuntimeError("openssl enc failed: " + proc.stderr.decode(errors="replace"))
    return proc.stdout


def aes_ecb_encrypt(key, blocks):
    return _openssl_enc(["-aes-128-ecb", "-K", key.hex(), "-nopad"], blocks)


_IV_CACHE = {}


def iv_for(key):
    if key not in _IV_CACHE:
        _IV_CACHE[key] = aes_ecb_encrypt(key, bytes(16))
    return _IV_CACHE[key]


def _xor(a, b):
    return bytes(x ^ y for x, y in zip(a, b))


def encrypt(plain, passphrase=PASSPHRASE):
    key = key_for(passphrase)
    iv = iv_for(key)
    full = len(plain) // 16 * 16
    body = _openssl_enc(["-aes-128-cbc", "-K", key.hex(), "-iv", iv.hex(), "-nopad"],
                        plain[:full])
    tail = plain[full:]
    if tail:
        stream = aes_ecb_encrypt(key, body[-16:] if full else iv)
        body += _xor(tail, stream)
    return body


def decrypt(cipher, passphrase=PASSPHRASE):
    key = key_for(passphrase)
    iv = iv_for(key)
    full = len(cipher) // 16 * 16
    plain = _openssl_enc(["-d", "-aes-128-cbc", "-K", key.hex(), "-iv", iv.hex(), "-nopad"],
                         cipher[:full])
    tail = cipher[full:]
    if tail:
        stream = aes_ecb_encrypt(key, cipher[full - 16:full] if full else iv)
        plain += _xor(tail, stream)
    return plain


# --------------------------------------------------------------------------------------
# Writer

class RawString:
    """A string written verbatim: `data` as bytes, with an optional forged length field
    (a negative length writes no bytes after it)."""

    def __init__(self, data=b"", length=None):
        self.data = data
        self.length = len(data) if length is None else length


class RawEnum:
    """An enumeration written as the given identifier text (e.g. "TRUE")."""

    def __init__(self, text):
        self.text = text


class RawByte:
    """A Boolean of the root's own data written as this byte value (e.g. 2)."""

    def __init__(self, value):
        self.value = value


class RawBytes:
    """Bytes written verbatim where an object reference belongs."""

    def __init__(self, data):
        self.data = data


def _float_value(value):
    if isinstance(value, str):
        return {"NaN": math.nan, "Infinity": math.inf, "-Infinity": -math.inf}[value]
    return float(value)


class Encoder:
    """Writes documents.  The defaults give the canonical stream that `gradelux-tool pack`
    must produce: identity numbers 1, 2, 3 ... in order of first writing, every object
    written in full, nil list elements kept in place, identifiers in their declared spelling.

    share=True writes a Python object met again as a back-reference (a dict placed twice
    in a list, one list assigned to two students).  keep_nil=False drops nil list elements
    (what a packing writer would do).  ids is an iterator of identity numbers to use instead of 1, 2, 3.
    list_header replaces the texts of ItemOwner, Duplicates, Sorted; bool_texts maps
    False/True to the text written for Boolean properties."""

    def __init__(self, share=False, keep_nil=True, ids=None,
                 list_header=("True", "dupAccept", "False"), bool_texts=BOOL_IDENTIFIERS):
        self.share = share
        self.keep_nil = keep_nil
        self.ids = ids
        self.list_header = list_header
        self.bool_texts = bool_texts

    def encode(self, doc):
        self._out = bytearray()
        self._table = {}
        self._next_id = 1
        self._root(doc)
        return bytes(self._out)

    # primitives
    def _i32(self, v):
        self._out += struct.pack("<i", v)

    def _u32(self, v):
        self._out += struct.pack("<I", v)

    def _string(self, value):
        if isinstance(value, RawString):
            self._i32(value.length)
            if value.length > 0:
                self._out += value.data
            return
        data = encode_text(value) if isinstance(value, str) else bytes(value)
        self._i32(len(data))
        self._out += data

    def _enum(self, value, texts):
        if isinstance(value, RawEnum):
            self._string(value.text)
        else:
            self._string(texts[int(bool(value))])

    def _value(self, kind, value):
        if kind == "i32":
            self._i32(value)
        elif kind == "i16":
            self._out += struct.pack("<h", value)
        elif kind == "str":
            self._string(value)
        elif kind == "short1":
            # the property holds at most one character, so only that is ever written
            self._string(value if isinstance(value, RawString) else value[:1])
        elif kind == "bool":
            self._enum(value, self.bool_texts)
        elif kind == "single":
            self._out += struct.pack("<f", _float_value(value))
        elif kind == "double":
            self._out += struct.pack("<d", _float_value(value))
        else:
            self._ref(value, kind[1])

    def _props(self, props, obj):
        for name, kind, default in props:
            self._value(kind, obj.get(name, _copy_default(default)))

    def _ref(self, obj, cls):
        if isinstance(obj, RawBytes):
            self._out += obj.data
            return
        if obj is None:
            self._u32(0)
            return
        if self.share and id(obj) in self._table:
            self._u32(self._table[id(obj)])
            return
        if self.ids is not None:
            num = next(self.ids)
        else:
            num = self._next_id
            self._next_id += 1
        if self.share:
            self._table[id(obj)] = num
        self._u32(num)
        self._string(cls)
        if cls in LIST_CLASSES:
            self._list_body(obj, LIST_CLASSES[cls])
        else:
            self._props(ELEMENT_CLASSES[cls], obj)

    def _list_body(self, items, element_cls):
        for text in self.list_header:
            self._string(text)
        if not self.keep_nil:
            items = [item for item in items if item is not None]
        self._i32(len(items))
        for item in items:
            self._ref(item, element_cls)

    def _root(self, doc):
        columns = doc.get("ColumnSettings")
        if columns is None:
            columns = [{} for _ in range(30)]
        for i in range(30):
            entry = columns[i] if i < len(columns) else {}
            self._root_bool(entry.get("Visible", COLUMN_DEFAULT_VISIBLE[i]))
            self._string(entry.get("Caption", ""))
        settings = doc.get("Settings") or {}
        for name, default in SETTINGS:
            self._root_bool(settings.get(name, default))
        self._props(ROOT_PROPERTIES, doc)

    def _root_bool(self, value):
        self._out.append(value.value if isinstance(value, RawByte) else int(bool(value)))


def encode(doc, **options):
    return Encoder(**options).encode(doc)


# --------------------------------------------------------------------------------------
# Reader

LOAD_ERROR_SHORT = "Es konnten nicht alle Daten gelesen werden."


class FormatError(Exception):
    """The stream is not a loadable data file."""


class Unmodelled(Exception):
    """A stream whose outcome this model does not predict (tests skip such inputs)."""


class _Reader:
    def __init__(self, data):
        self.data = data
        self.pos = 0
        self.table = {}

    def take(self, n):
        if n > len(self.data) - self.pos:
            raise FormatError(LOAD_ERROR_SHORT)
        chunk = self.data[self.pos:self.pos + n]
        self.pos += n
        return chunk

    def unpack(self, fmt):
        return struct.unpack(fmt, self.take(struct.calcsize(fmt)))[0]

    def string(self):
        n = self.unpack("<i")
        return self.take(n) if n > 0 else b""

    def enum(self, identifiers, name):
        text = self.string()
        for index, ident in enumerate(identifiers):
            if text.lower() == ident.encode("ascii").lower():  # ASCII case only
                return index
        raise FormatError("Ungültiges Eigenschaftselement: %s (%s)" % (decode_text(text), name))

    def value(self, kind, name):
        if kind == "i32":
            return self.unpack("<i")
        if kind == "i16":
            return self.unpack("<h")
        if kind == "str":
            return decode_text(self.string())
        if kind == "short1":
            return decode_text(self.string()[:1])
        if kind == "bool":
            return bool(self.enum(BOOL_IDENTIFIERS, name))
        if kind == "single":
            return _json_float(self.unpack("<f"))
        if kind == "double":
            return _json_float(self.unpack("<d"))
        return self.ref(kind[1])

    def props(self, props, obj):
        for name, kind, _default in props:
            obj[name] = self.value(kind, name)

    def ref(self, cls):
        num = self.unpack("<I")
        if num == 0:
            return None
        if num in self.table:
            obj, obj_cls = self.table[num]
            if obj_cls != cls:
                raise FormatError("object %d is a %s, not a %s" % (num, obj_cls, cls))
            return obj
        name = decode_text(self.string())
        if not name:
            raise FormatError("Kein Klassenname gefunden.")
        if name not in REGISTERED_CLASSES:
            raise FormatError('Klasse "%s" wurde nicht registriert.' % name)
        if name != cls:
            # a registered class of another kind cannot be stored in this place
            raise FormatError("a %s where a %s belongs" % (name, cls))
        if cls in LIST_CLASSES:
            obj = []
            self.table[num] = (obj, cls)
            self.list_body(obj, LIST_CLASSES[cls])
        else:
            obj = {}
            self.table[num] = (obj, cls)
            self.props(ELEMENT_CLASSES[cls], obj)
        return obj

    def list_body(self, items, element_cls):
        self.enum(BOOL_IDENTIFIERS, "ItemOwner")
        duplicates = DUPLICATES_IDENTIFIERS[self.enum(DUPLICATES_IDENTIFIERS, "Duplicates")]
        is_sorted = self.enum(BOOL_IDENTIFIERS, "Sorted")
        count = self.unpack("<i")
        if count > (len(self.data) - self.pos) // 4:
            raise FormatError(LOAD_ERROR_SHORT)
        for _ in range(max(count, 0)):
            item = self.ref(element_cls)
            if not is_sorted or not items:
                items.append(item)
            elif item is None or None in items:
                raise Unmodelled("nil element in a sorted list")
            elif duplicates == "dupAccept":
                # domain objects all compare equal: sorted insertion puts each one first
                items.insert(0, item)
            elif duplicates == "dupError":
                raise FormatError("Keine Duplikate in der Liste erlaubt.")

    def root(self):
        doc = {"ColumnSettings": [], "Settings": {}}
        for _ in range(30):
            visible = self.take(1)[0] != 0
            doc["ColumnSettings"].append({"Visible": visible,
                                          "Caption": decode_text(self.string())})
        for name, _default in SETTINGS:
            doc["Settings"][name] = self.take(1)[0] != 0
        self.props(ROOT_PROPERTIES, doc)
        return doc


def _json_float(value):
    if math.isnan(value):
        return "NaN"
    if math.isinf(value):
        return "Infinity" if value > 0 else "-Infinity"
    return value


def decode(plain):
    """Document of a plaintext object stream; FormatError if it cannot be loaded.
    Bytes after the root's body are ignored, as the program does."""
    return _Reader(plain).root()


def load_file(path, passphrase=PASSPHRASE):
    with open(path, "rb") as f:
        return decode(decrypt(f.read(), passphrase))


def save_file(path, doc, passphrase=PASSPHRASE, **options):
    with open(path, "wb") as f:
        f.write(encrypt(encode(doc, **options), passphrase))


# --------------------------------------------------------------------------------------
# JSON comparison with the number rules of the tool's contract: singles compared as
# float32, doubles exactly, integers as integers.

def _f32(value):
    return struct.pack("<f", _float_value(value))


def _f64(value):
    return struct.pack("<d", _float_value(value))


def compare_json(expected, actual, path="$", kind=None):
    """List of differences (empty if equal); key order matters."""
    diffs = []
    if isinstance(expected, dict):
        if not isinstance(actual, dict):
            return ["%s: expected object, got %r" % (path, _short(actual))]
        if list(expected) != list(actual):
            return ["%s: keys %s, got %s" % (path, list(expected), list(actual))]
        for key in expected:
            diffs += compare_json(expected[key], actual[key], "%s.%s" % (path, key),
                                  FIELD_KINDS.get(key))
        return diffs
    if isinstance(expected, list):
        if not isinstance(actual, list) or len(actual) != len(expected):
            return ["%s: expected array of %d, got %s" % (path, len(expected), _short(actual))]
        for i, (e, a) in enumerate(zip(expected, actual)):
            diffs += compare_json(e, a, "%s[%d]" % (path, i), kind)
        return diffs
    ok = True
    if expected is None or isinstance(expected, bool) or kind == "bool":
        ok = actual is expected
    elif kind in ("i32", "i16"):
        ok = type(actual) is int and actual == expected
    elif kind in ("single", "double"):
        number = isinstance(actual, (int, float)) and not isinstance(actual, bool)
        if isinstance(expected, str) or isinstance(actual, str):
            ok = actual == expected
        elif kind == "single":
            ok = number and _f32(actual) == _f32(expected)
        else:
            ok = number and _f64(actual) == _f64(expected)
    else:
        ok = type(actual) is type(expected) and actual == expected
    if not ok:
        diffs.append("%s: expected %r, got %r" % (path, expected, _short(actual)))
    return diffs


def _short(value):
    text = repr(value)
    return text if len(text) < 80 else text[:77] + "..."


def loads_ordered(text):
    """json.loads that refuses duplicate keys (which would hide a wrong key order)."""
    def pairs(items):
        obj = {}
        for key, value in items:
            if key in obj:
                raise ValueError("duplicate key %r" % key)
            obj[key] = value
        return obj
    # "-0" is negative zero, not the integer 0 Python would make of it
    return json.loads(text, object_pairs_hook=pairs,
                      parse_int=lambda digits: -0.0 if digits == "-0" else int(digits))


def dumps(doc):
    return json.dumps(doc, ensure_ascii=False, indent=1)


def main(argv):
    if len(argv) == 2 and argv[0] == "decode":
        sys.stdout.write(dumps(load_file(argv[1])) + "\n")
    elif len(argv) == 3 and argv[0] == "encode":
        with open(argv[1], encoding="utf-8") as f:
            save_file(argv[2], json.load(f))
    elif len(argv) == 3 and argv[0] in ("decrypt", "encrypt"):
        with open(argv[1], "rb") as f:
            data = f.read()
        with open(argv[2], "wb") as f:
            f.write(decrypt(data) if argv[0] == "decrypt" else encrypt(data))
    elif argv == ["key"]:
        key = key_for()
        print(key.hex(), iv_for(key).hex())
    else:
        sys.stderr.write(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
