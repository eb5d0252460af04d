"""F3 walks the open grades from the keyboard: on a file with exactly three
open grades, F3 "2" Enter, F3 "3" Enter, F3 "4" Enter, F2 fills exactly those
three fields; the welcome page's count then says "Alle Noten eingegeben";
Ctrl+Z brings the last one back into the list, where the next F3 finds it."""
import copy
import os
import shutil
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(HERE, "..", "tools"))
import gradelux_session as gs  # noqa: E402
import mymformat  # noqa: E402

GRADE_FIELDS = ["IDNote1", "IDNote2", "IDNote3", "IDNote4", "IDNote5", "IDEndnote1", "IDEndnote2"]


def el(cls, **values):
    obj = mymformat.default_element(cls)
    obj.update(values)
    return obj


def course(kuerzel, fach, open_field=None):
    c = el("TKurs", Kuerzel=kuerzel, FachID=fach)
    for field in GRADE_FIELDS:
        c[field] = 0 if field == open_field else -1
    return c


def three_open_grades():
    """Class 7a (grades 1 to 6), conduct chosen for everyone: the only open
    entries are Adler's D Note 1, Berg's D Note 1 and Berg's M Note 2, in
    this walking order (subject, then name)."""
    doc = mymformat.default_document()
    doc["Noten"] = [el("TNote", ID=i, Kuerzel=str(i), Bezeichnung="Note %d" % i, Notenart=0)
                    for i in range(1, 7)]
    doc["KlassenListe"] = [el("TKlasse", ID=1, Kuerzel="7a", Notenart=0)]
    doc["SchuelerListe"] = [
        el("TSchueler", ID=1, IDKlasse=1, Nachname="Berg", Vorname="Cleo", IDVerhalten=2,
           IDMitarbeit=2, Kursliste=[course("M", 2, "IDNote2"), course("D", 1, "IDNote1")]),
        el("TSchueler", ID=2, IDKlasse=1, Nachname="Adler", Vorname="Ben", IDVerhalten=1,
           IDMitarbeit=1, Kursliste=[course("D", 1, "IDNote1"), course("M", 2)]),
    ]
    return doc


def snapshot(path):
    """A copy of the saved file: the program holds the file itself locked."""
    copy_path = path + ".kopie.mym"
    shutil.copyfile(path, copy_path)
    return copy_path


def info_heading(path):
    return gs.tool("info", path).stdout.decode("utf-8").splitlines()[0]


def test(work):
    path = os.path.join(work, "drei.mym")
    gs.pack(three_open_grades(), path)
    original = gs.dump(path)
    assert info_heading(path) == "Aktuelle Datei: 3 Noten noch einzugeben", info_heading(path)

    with gs.Session(path) as s:
        for grade in ("2", "3", "4"):
            s.keys("F3")
            s.settle(0.5)
            s.type(grade)
            s.keys("Return")
        s.save()
        first = snapshot(path)
        saved = gs.dump(first)
        expected = copy.deepcopy(original)
        berg, adler = expected["SchuelerListe"]
        adler["Kursliste"][0]["IDNote1"] = 2
        berg["Kursliste"][1]["IDNote1"] = 3
        berg["Kursliste"][0]["IDNote2"] = 4
        # Whether the flag of unsaved changes is stored set is the save's
        # business, not this walk's.
        expected["DataModified"] = saved["DataModified"]
        gs.assert_same(expected, saved)
        assert info_heading(first) == "Aktuelle Datei: Alle Noten eingegeben", info_heading(first)

        # Undo takes the last grade back: it is open again, and F3 finds it.
        s.keys("F5", "ctrl+z")
        s.settle(0.5)
        s.keys("F3")
        s.settle(0.5)
        s.type("5")
        s.keys("Return")
        s.save()
        assert s.quit() == 0
        assert not s.asked
    berg["Kursliste"][0]["IDNote2"] = 5
    again = gs.dump(path)
    expected["DataModified"] = again["DataModified"]
    gs.assert_same(expected, again)


gs.run(test)
