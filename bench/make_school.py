#!/usr/bin/env python3
"""Writes the JSON of a whole school's data file (2000 students with 15 courses each,
remarks on every student, full key tables) for benchmarks.  Deterministic.

  python3 bench/make_school.py OUT.json [STUDENTS]
"""

import json
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "tools"))
import mymformat  # noqa: E402

SUBJECTS = ["D", "M", "E", "F", "L", "BIO", "CH", "PH", "GE", "EK", "PO", "KU", "MU", "SP",
            "REL", "ETH", "INF", "SPA", "PL", "WI"]
FIRST = ["Jürgen", "Sophie", "Lukas", "Mia", "Zoë", "Fabian", "Lea", "Jonas", "Hannah", "Felix",
         "Lina", "Ömer", "Marie", "Paul", "Emilia", "Niklas", "Clara", "Ben", "Laura", "Moritz",
         "Anna-Lena", "Maximilian", "Leonie", "Elias", "Johanna", "Björn", "Käthe", "Sören"]
LAST = ["Weiß", "Großmann", "Schäfer", "Köhler", "Brückner", "Strauß", "Bäumer", "Müller",
        "Krüger", "Hoffmann", "Förster", "Öztürk", "Löwe", "Weißenborn", "Jäger", "Schröder",
        "Meißner", "Kühn", "Dürr", "Gärtner", "Süß", "Brändle", "Fuß", "Haßler", "Blümel"]
REMARKS = [
    "nahm erfolgreich an der Arbeitsgemeinschaft „Schulgarten“ teil.",
    "engagierte sich in der Schülervertretung für die Belange der Mitschüler.",
    "unterstützte als Streitschlichter das Schulleben.",
    "Die Versetzung ist gefährdet.",
    "hat am Wettbewerb „Jugend forscht“ mit großem Erfolg teilgenommen.",
    "übernahm verantwortungsvoll den Schulsanitätsdienst.",
]


def el(cls, **values):
    obj = mymformat.default_element(cls)
    obj.update(values)
    return obj


def key_table(cls, prefix, n):
    return [el(cls, Kuerzel="%s%d" % (prefix, i), Bezeichnung="%s Nr. %d – Schlüssel" % (cls[1:], i))
            for i in range(n)]


def build(students=2000):
    rng = random.Random(2000)
    doc = mymformat.default_document()
    doc.update(IDMandant=1, IDLehrer=1, IDZeitraum=40, Lehrername="Sekretariat (Gesamtschule)",
               Zeitraum="Schuljahr 2009/10, 2. Halbjahr",
               Bemerkungen="Gesamtexport aller Klassen.\r\nBitte nicht weitergeben.")
    doc["Noten"] = (
        [el("TNote", ID=i + 1, Kuerzel=str(1 + i // 3) + "+ -"[i % 3].strip(),
            Bezeichnung="Note %d" % (i + 1), Notenwert=1.0 + i / 3.0, Notenart=0)
         for i in range(18)]
        + [el("TNote", ID=100 + p, Kuerzel=str(p), Bezeichnung="%d Punkte" % p,
              Notenwert=float(p), Notenart=1) for p in range(16)]
        + [el("TNote", ID=200 + i, Kuerzel=k, Bezeichnung=k, Notenwert=float(i), Notenart=2)
           for i, k in enumerate(["sg", "g", "b", "a", "m", "u"])])
    doc["ZeugnisBemerkungen"] = [el("TBemerkung", Merkmal="M%d" % i, Position=i, Text=t,
                                    Kuerzel="B%d" % i) for i, t in enumerate(REMARKS)]
    doc["Zeugnisbeurteilungen"] = [el("TBeurteilung", Kuerzel="Z%d" % i,
                                      Text="Beurteilungstext %d: arbeitet aufmerksam mit." % i)
                                   for i in range(40)]
    doc["Versetzungsarten"] = key_table("TVersetzungsart", "V", 8)
    doc["Empfehlungen"] = key_table("TEmpfehlung", "E", 6)
    doc["Unterrichtsarten"] = ([el("TUnterrichtsart", Kuerzel="GK", Bezeichnung="Grundkurs"),
                                el("TUnterrichtsart", Kuerzel="LK", Bezeichnung="Leistungskurs")]
                               + key_table("TUnterrichtsart", "U", 8))
    doc["Fachstati"] = key_table("TFachstatus", "F", 8)
    doc["Niveaus"] = key_table("TNiveau", "N", 4)
    doc["Abschluesse"] = key_table("TAbschluss", "A", 10)
    doc["Abschlussarten"] = key_table("TAbschlussart", "AA", 5)
    classes = []
    for grade in range(5, 14):
        for letter in "abcdefgh":
            classes.append(el("TKlasse", ID=len(classes) + 1, Kuerzel="%d%s" % (grade, letter),
                              Notenart=1 if grade >= 11 else 0))
    doc["KlassenListe"] = classes
    pupils = []
    for n in range(students):
        klasse = classes[n % len(classes)]
        kind = klasse["Notenart"]
        grades = [g["ID"] for g in doc["Noten"] if g["Notenart"] == kind]
        courses = []
        for pos, subject in enumerate(rng.sample(SUBJECTS, 15), start=1):
            c = el("TKurs", TavoranID=100000 + n * 15 + pos, FachID=SUBJECTS.index(subject) + 1,
                   Kuerzel=subject, Position=pos, Fachlehrer="L%03d" % rng.randrange(120),
                   Unterrichtsart=rng.choice(["GK", "LK"]) if kind == 1 else "U1")
            for field in ("IDNote1", "IDNote2", "IDNote3", "IDEndnote1", "IDEndnote2"):
                c[field] = rng.choice(grades + [0, -1])
            if kind == 1:
                c.update(KursNr=rng.randrange(1, 4), KursNrNull=False)
            courses.append(c)
        remarks = [el("TBemerkung", Merkmal="M", Position=i + 1, Text=rng.choice(REMARKS),
                      Kuerzel="B") for i in range(rng.randrange(1, 4))]
        pupils.append(el(
            "TSchueler", ID=10000 + n, IDKlasse=klasse["ID"], Vorname=rng.choice(FIRST),
            Nachname=rng.choice(LAST), Geschlecht=rng.choice("MW"), Bemerkungen=remarks,
            Kursliste=courses, Geburtsdatum=float(33000 + rng.randrange(3000)),
            Fehlstunden=rng.randrange(60), Fehltage=rng.randrange(15),
            Zeugnisdatum=40361.0, ZeugniskonferenzAm=40350.0, IDVerhalten=200 + rng.randrange(6),
            IDMitarbeit=200 + rng.randrange(6), Schulbesuchsjahr=int(klasse["Kuerzel"][:-1])))
    doc["SchuelerListe"] = pupils
    return doc


def main():
    if len(sys.argv) not in (2, 3):
        sys.stderr.write(__doc__)
        return 2
    doc = build(int(sys.argv[2]) if len(sys.argv) == 3 else 2000)
    with open(sys.argv[1], "w", encoding="utf-8") as f:
        json.dump(doc, f, ensure_ascii=False)
    return 0


if __name__ == "__main__":
    sys.exit(main())
