#!/usr/bin/env python3
"""Writes Beispiel.json, a realistic teacher data file in the JSON shape of
`gradelux-tool dump` / `pack`.  Deterministic: the same output every run.

  python3 data/make_sample.py [OUT.json]     (default: data/Beispiel.json)
  gradelux-tool pack data/Beispiel.json Beispiel.mym
"""

import datetime
import json
import os
import random
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "tools"))
import mymformat  # noqa: E402


def day(y, m, d):
    """Date-time value: days since 1899-12-30."""
    return float((datetime.date(y, m, d) - datetime.date(1899, 12, 30)).days)


def element(cls, **values):
    obj = mymformat.default_element(cls)
    for key, value in values.items():
        assert key in obj, (cls, key)
        obj[key] = value
    return obj


def key_table(cls, pairs):
    return [element(cls, Kuerzel=k, Bezeichnung=b) for k, b in pairs]


def grade_table():
    notes = []
    # grading kind 0: marks 1 to 6 with tendencies
    next_id = 1
    for mark in range(1, 7):
        variants = [("+", -0.3), ("", 0.0), ("-", 0.3)] if mark < 6 else [("", 0.0)]
        if mark == 1:
            variants = variants[1:]
        for suffix, delta in variants:
            names = {1: "sehr gut", 2: "gut", 3: "befriedigend", 4: "ausreichend",
                     5: "mangelhaft", 6: "ungenügend"}
            name = names[mark] + {"+": " plus", "-": " minus", "": ""}[suffix]
            notes.append(element("TNote", ID=next_id, Kuerzel="%d%s" % (mark, suffix),
                                 Bezeichnung=name, Notenwert=round(mark + delta, 1),
                                 Notenart=0))
            next_id += 1
    # grading kind 1: points of the upper school
    for points in range(15, -1, -1):
        notes.append(element("TNote", ID=100 + 15 - points, Kuerzel=str(points),
                             Bezeichnung="%d Punkt%s" % (points, "" if points == 1 else "e"),
                             Notenwert=float(points), Notenart=1))
    # grading kind 2: valid for every class (conduct, cooperation, verbal grades)
    verbal = [("sg", "sehr gut", 1.0), ("g", "gut", 2.0), ("b", "befriedigend", 3.0),
              ("a", "ausreichend", 4.0), ("m", "mangelhaft", 5.0), ("u", "ungenügend", 6.0),
              ("tg", "teilgenommen", 0.0), ("bf", "befreit", 0.0)]
    for i, (kuerzel, name, value) in enumerate(verbal):
        notes.append(element("TNote", ID=201 + i, Kuerzel=kuerzel, Bezeichnung=name,
                             Notenwert=value, Notenart=2))
    return notes


REMARK_TABLE = [
    ("AG", 10, "Er/Sie nahm erfolgreich an der Arbeitsgemeinschaft „Schulgarten“ teil.", "AG1"),
    ("SV", 20, "Er/Sie engagierte sich als Klassensprecher/in für die Belange der Klasse.", "KS"),
    ("SV", 21, "Er/Sie war Mitglied der Schülervertretung.", "SV"),
    ("SO", 30, "Er/Sie unterstützte als Streitschlichter/in das Schulleben.", "STR"),
    ("VE", 40, "Die Versetzung ist gefährdet.", "VG"),
    ("VE", 41, "Die Leistungen in Mathematik und Englisch müssen verbessert werden.", "VME"),
    ("SO", 50, "Er/Sie hat am Wettbewerb „Jugend forscht“ mit großem Erfolg teilgenommen.", "JF"),
    ("SO", 60, "Er/Sie übernahm verantwortungsvoll den Schulsanitätsdienst.", "SAN"),
]

EVALUATION_TABLE = [
    ("B1", "arbeitet stets aufmerksam und selbstständig mit und bringt eigene Ideen ein."),
    ("B2", "beteiligt sich regelmäßig am Unterricht; die Beiträge sind meist treffend."),
    ("B3", "arbeitet im Unterricht nur nach Aufforderung mit."),
    ("B4", "zeigt im mündlichen Bereich große Fortschritte, schriftlich noch Unsicherheiten."),
    ("B5", "erledigt die Hausaufgaben zuverlässig und sorgfältig."),
    ("B6", "muss sich um mehr Konzentration und Ausdauer bemühen."),
    ("B7", "hat die Lernziele des Halbjahres in vollem Umfang erreicht."),
    ("B8", "hat die Lernziele des Halbjahres nur teilweise erreicht; Förderbedarf besteht."),
]

CLASSES = [
    # ID, Kuerzel, Notenart, subjects (Kuerzel, FachID), students
    (101, "5a", 0, [("D", 1), ("M", 2), ("E", 3), ("BIO", 4), ("EK", 8), ("MU", 6), ("SP", 7)],
     [("Jürgen", "Weiß", "M"), ("Sophie", "Großmann", "W"), ("Lukas", "Schäfer", "M"),
      ("Mia", "Köhler", "W"), ("Zoë", "Brückner", "W"), ("Fabian", "Strauß", "M"),
      ("Lea", "Bäumer", "W")]),
    (102, "8b", 0, [("D", 1), ("M", 2), ("E", 3), ("PH", 9), ("CH", 10), ("GE", 11)],
     [("Jonas", "Müller", "M"), ("Hannah", "Krüger", "W"), ("Felix", "Hoffmann", "M"),
      ("Lina", "Förster", "W"), ("Ömer", "Öztürk", "M"), ("Marie", "Löwe", "W"),
      ("Paul", "Weißenborn", "M")]),
    (103, "Q1", 1, [("D", 1), ("M", 2), ("E", 3), ("BIO", 4), ("GE", 11), ("SP", 7),
                    ("PH", 9), ("KR", 12)],
     [("Emilia", "Jäger", "W"), ("Niklas", "Schröder", "M"), ("Clara", "Meißner", "W"),
      ("Ben", "Kühn", "M"), ("Laura", "Dürr", "W"), ("Moritz", "Gärtner", "M")]),
    (104, "FÖ1", 2, [("D", 1), ("M", 2), ("SU", 13), ("KU", 5), ("SP", 7)],
     [("Anna-Lena", "Süß", "W"), ("Maximilian", "Brändle", "M"), ("Leonie", "Fuß", "W"),
      ("Elias", "Haßler", "M"), ("Johanna", "Blümel", "W")]),
]

TEACHERS = {"D": "MüL", "M": "Schn", "E": "Wal", "BIO": "MüL", "EK": "Dre", "MU": "Kör",
            "SP": "Bär", "PH": "Sta", "CH": "Sta", "GE": "MüL", "KR": "Pfr", "SU": "Grä",
            "KU": "Kör"}


def course(rng, klasse_notenart, subject, fach_id, pos, tavoran_id, grade_ids, q1_lk):
    values = dict(TavoranID=tavoran_id, FachID=fach_id, Kuerzel=subject, Position=pos,
                  Fachlehrer=TEACHERS[subject])

    def grade():
        r = rng.random()
        if r < 0.08:
            return 0   # not entered yet
        if r < 0.11:
            return -1  # cleared by the teacher
        return rng.choice(grade_ids)

    if klasse_notenart == 2:
        values["IDEndnote1"] = grade()
        values["Beurteilung"] = rng.choice(EVALUATION_TABLE)[1]
    else:
        for i in range(1, 4):
            values["IDNote%d" % i] = grade()
        values["IDEndnote1"] = grade()
        values["IDEndnote2"] = grade()
        values["IDVornote"] = rng.choice(grade_ids)
        if rng.random() < 0.3:
            values["IDZusatzNote1"] = rng.choice(grade_ids)
    if klasse_notenart == 1:
        values["Unterrichtsart"] = "LK" if subject in q1_lk else "GK"
        values["KursNr"] = 1 + rng.randrange(3)
        values["KursNrNull"] = False
        values["Fachstatus"] = rng.choice(["S", "S", "M"])
        values["Tutor"] = "Sta"
        if subject in q1_lk:
            values["Faktor"] = 2.0
            values["FaktorNull"] = False
    else:
        values["Unterrichtsart"] = "PK"
        if subject in ("M", "E") and klasse_notenart == 0:
            values["Niveau"] = rng.choice(["E", "G"])
    if subject == "SP":
        values["Schwerpunkt"] = rng.choice(["Ballsport", "Leichtathletik", "Schwimmen"])
    if rng.random() < 0.4:
        values["VergesseneHA"] = rng.randrange(6)
        values["VergesseneHANull"] = False
    if rng.random() < 0.2:
        values["VergesseneAM"] = rng.randrange(3)
        values["VergesseneAMNull"] = False
    if rng.random() < 0.1:
        values["Mahnung"] = 1
        values["Merkmal"] = "Mahnung verschickt"
    return element("TKurs", **values)


def build():
    rng = random.Random(20100503)
    doc = mymformat.default_document()
    columns = doc["ColumnSettings"]
    captions = {0: "Klassenarbeit 1", 1: "Klassenarbeit 2", 2: "Test", 5: "Zeugnisnote",
                6: "Gesamtnote", 12: "Beurteilung (Fach)", 18: "Mündlich",
                28: "Verg. Hausaufg.", 29: "Verg. Arbeitsm."}
    for i, caption in captions.items():
        columns[i]["Caption"] = caption
    for i in (3, 4, 8, 22, 23, 24, 25, 26):
        columns[i]["Visible"] = False
    columns[12]["Visible"] = True
    settings = doc["Settings"]
    for name in ("NiveauEditable", "MahnungEditable", "Abschluss1Visible",
                 "Abschlussart1Visible", "Abschlussdatum1Visible", "Abschlussnote1Visible",
                 "VersetztVisible", "ZeugniskonferenzVisible", "ZeugnisdatumVisible",
                 "VersetzungsartVisible", "VersaeumnisseVisible", "UnterrichtstageVisible"):
        settings[name] = True
    settings["MerkmalEditable"] = False

    doc.update(
        Version=16, FehltageStundenOpt=1, KeinKennwort=False, Kennwort="", DataModified=False,
        FileName="Müller-Lüdenscheid_2009-10_2.mym",
        IDMandant=1, IDLehrer=137, IDZeitraum=22, Lehrername="Frau Müller-Lüdenscheid",
        Zeitraum="Schuljahr 2009/10, 2. Halbjahr",
        Bemerkungen="Bitte die Noten bis zum 11.06.2010 eingeben und die Datei im "
                    "Sekretariat abgeben.\r\nZeugniskonferenzen ab 21.06.2010 laut Aushang."
                    "\r\nVielen Dank! Ihr Sekretariat (Frau Gößling)",
        VisibleWeitereDaten=True, GradeluxProfessional=False,
    )
    doc["Noten"] = grade_table()
    ids_by_kind = {}
    for note in doc["Noten"]:
        ids_by_kind.setdefault(note["Notenart"], []).append(note["ID"])
    doc["ZeugnisBemerkungen"] = [element("TBemerkung", Merkmal=m, Position=p, Text=t, Kuerzel=k)
                                 for m, p, t, k in REMARK_TABLE]
    doc["Zeugnisbeurteilungen"] = [element("TBeurteilung", Kuerzel=k, Text=t)
                                   for k, t in EVALUATION_TABLE]
    doc["Versetzungsarten"] = key_table("TVersetzungsart", [
        ("V", "versetzt"), ("NV", "nicht versetzt"), ("VA", "versetzt mit Ausgleich"),
        ("WH", "freiwillige Wiederholung"), ("ÜP", "Versetzung nach Nachprüfung")])
    doc["Empfehlungen"] = key_table("TEmpfehlung", [
        ("GY", "Gymnasium"), ("RS", "Realschule"), ("HS", "Hauptschule"),
        ("GE", "Gesamtschule")])
    doc["Unterrichtsarten"] = key_table("TUnterrichtsart", [
        ("GK", "Grundkurs"), ("LK", "Leistungskurs"), ("PK", "Pflichtkurs"),
        ("WP", "Wahlpflichtkurs"), ("AG", "Arbeitsgemeinschaft")])
    doc["Fachstati"] = key_table("TFachstatus", [
        ("S", "schriftlich"), ("M", "mündlich"), ("A", "abgewählt"), ("N", "neu belegt"),
        ("BF", "befreit")])
    doc["Niveaus"] = key_table("TNiveau", [
        ("E", "Erweiterungskurs"), ("G", "Grundkurs"), ("Z", "Zusatzkurs")])
    doc["Abschluesse"] = key_table("TAbschluss", [
        ("HSA", "Hauptschulabschluss"), ("HSA10", "Hauptschulabschluss nach Klasse 10"),
        ("MSA", "Mittlerer Schulabschluss"), ("FHR", "Fachhochschulreife (schulischer Teil)"),
        ("AHR", "Allgemeine Hochschulreife")])
    doc["Abschlussarten"] = key_table("TAbschlussart", [
        ("R", "regulär"), ("N", "nach Nachprüfung"), ("E", "Externenprüfung")])

    doc["KlassenListe"] = [element("TKlasse", ID=cid, Kuerzel=k, Notenart=n)
                           for cid, k, n, _subjects, _students in CLASSES]
    students = []
    student_id = 5001
    tavoran_id = 90001
    for cid, kuerzel, notenart, subjects, names in CLASSES:
        grade_ids = ids_by_kind[notenart]
        birth_year = {"5a": 1999, "8b": 1996, "Q1": 1992, "FÖ1": 2001}[kuerzel]
        for vorname, nachname, sex in names:
            q1_lk = set(rng.sample(["D", "M", "E", "BIO", "GE", "PH"], 2))
            courses = []
            for pos, (subject, fach_id) in enumerate(subjects, start=1):
                courses.append(course(rng, notenart, subject, fach_id, pos, tavoran_id,
                                      grade_ids, q1_lk))
                tavoran_id += 1
            remarks = []
            for pos, (merkmal, _p, text, kuerzel_b) in enumerate(
                    rng.sample(REMARK_TABLE, rng.randrange(0, 3)), start=1):
                text = text.replace("Er/Sie", "Er" if sex == "M" else "Sie")
                text = text.replace("Klassensprecher/in", "Klassensprecher" if sex == "M"
                                    else "Klassensprecherin")
                text = text.replace("Streitschlichter/in", "Streitschlichter" if sex == "M"
                                    else "Streitschlichterin")
                remarks.append(element("TBemerkung", Merkmal=merkmal, Position=pos, Text=text,
                                       Kuerzel=kuerzel_b))
            birth = day(birth_year, 1 + rng.randrange(12), 1 + rng.randrange(28))
            values = dict(
                Ausbildungsjahr=0, Bemerkungen=remarks,
                Fehlstunden=rng.randrange(0, 40), FehlstundenUnentschuldigt=rng.randrange(0, 4),
                Fehltage=rng.randrange(0, 12), FehltageUnentschuldigt=rng.randrange(0, 2),
                Geburtsdatum=birth, Geschlecht=sex, ID=student_id, IDKlasse=cid,
                IDVerhalten=rng.choice(ids_by_kind[2][:4]),
                IDMitarbeit=rng.choice(ids_by_kind[2][:4] + [-1]),
                Kursliste=courses, Nachname=nachname,
                Schulbesuchsjahr={"5a": 5, "8b": 8, "Q1": 12, "FÖ1": 3}[kuerzel],
                TeilnahmeAnZusatzangebot=rng.random() < 0.3, Unterrichtstage=92,
                Versaeumnisse=rng.randrange(0, 5), VonSportBefreit=vorname == "Ben",
                Vorname=vorname, Zeugnisdatum=day(2010, 7, 2),
                ZeugniskonferenzAm=day(2010, 6, 21), Zugang=day(2009, 8, 10) if kuerzel == "5a"
                else mymformat.EMPTY_DATE,
                Schulformeintritt=day(2009 if kuerzel == "5a" else 2005, 8, 10),
                LehrerTyp=1 if kuerzel == "5a" else 2,
                Personalnummer="" if rng.random() < 0.5 else "P%05d" % student_id,
            )
            if kuerzel == "8b":
                values.update(Versetzt=rng.choice(["J", "J", "J", "N"]),
                              Versetzungsart=rng.choice(["V", "V", "VA"]),
                              VersetztAm=day(2010, 6, 21), Empfehlung=rng.choice(["GY", "RS"]),
                              Leistungsanforderung=rng.choice(["J", "N", ""]))
            if kuerzel == "Q1" and vorname == "Laura":
                values.update(Abschluss1="FHR", AbschlussArt1="R",
                              AbschlussDatum1=day(2010, 7, 2), AbschlussNote1=2.4,
                              Abgang=day(2010, 7, 2))
            if kuerzel == "FÖ1" and vorname == "Elias":
                values.update(FehltagePraktikum=3, FehltagePraktikumUnentschuldigt=1,
                              Ausbildungsjahr=1)
            students.append(element("TSchueler", **values))
            student_id += 1
    doc["SchuelerListe"] = students
    return doc


def to_json(value, indent=""):
    """Pretty JSON with every object that holds only scalars on one line."""
    inner = indent + " "
    if isinstance(value, dict):
        if all(not isinstance(v, (dict, list)) for v in value.values()):
            return json.dumps(value, ensure_ascii=False)
        items = ["%s%s: %s" % (inner, json.dumps(k, ensure_ascii=False), to_json(v, inner))
                 for k, v in value.items()]
        return "{\n" + ",\n".join(items) + "\n" + indent + "}"
    if isinstance(value, list) and value:
        return "[\n" + ",\n".join(inner + to_json(v, inner) for v in value) + "\n" + indent + "]"
    return json.dumps(value, ensure_ascii=False)


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "Beispiel.json")
    doc = build()
    mymformat.encode(doc)  # every text must fit Windows-1252
    with open(out, "w", encoding="utf-8") as f:
        f.write(to_json(doc) + "\n")


if __name__ == "__main__":
    main()
