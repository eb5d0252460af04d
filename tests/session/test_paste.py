"""A block from a spreadsheet on the X clipboard, pasted into the subject view's grade
column: rows found by name in another order, the unknown name and the invalid grade
left alone; saved, the dump holds each grade on its student; Strg+Z takes the whole
paste back."""
import copy
import os
import shutil
import sys

sys.path.insert(0, os.path.dirname(__file__))
import gradelux_session as gs

PREVIEW = "Einfügen aus der Zwischenablage"

# Subject "CH" of the sample: class 8b, grading kind 0. The header names the
# grade column as the file captions it ("Klassenarbeit 1" is Schriftl. Note 1).
BLOCK = ("Name\tKlassenarbeit 1\r\n"
         "Weißenborn, Paul\t2\u2013\r\n"  # an en dash, as autocorrection writes it
         "krüger, hannah\t 1 \r\n"
         "Mustermann, Max\t3\r\n"        # no such student
         "Löwe, Marie\t7\r\n"            # a grade of kind 1 only
         "Müller, Jonas\t4+\r\n")


def course(doc, last, first, subject):
    for s in doc["SchuelerListe"]:
        if s["Nachname"] == last and s["Vorname"] == first:
            return next(k for k in s["Kursliste"] if k["Kuerzel"] == subject)
    raise AssertionError(f"no student {last}, {first}")


def grade_id(doc, kuerzel, kind=0):
    return next(n["ID"] for n in doc["Noten"] if n["Kuerzel"] == kuerzel and n["Notenart"] == kind)


def test(work):
    path = gs.copy_sample(work)
    original = gs.dump(path)
    pasted = copy.deepcopy(original)
    pasted["DataModified"] = True
    course(pasted, "Weißenborn", "Paul", "CH")["IDNote1"] = grade_id(original, "2-")
    course(pasted, "Krüger", "Hannah", "CH")["IDNote1"] = grade_id(original, "1")
    course(pasted, "Müller", "Jonas", "CH")["IDNote1"] = grade_id(original, "4+")
    undone = copy.deepcopy(original)
    undone["DataModified"] = True  # saved again after the undo: unsaved at that moment

    with gs.Session(path) as s:
        # F10, the second subject (CH), Enter into its course grid; the view
        # is built before the keys that need it.
        s.keys("F10")
        s.settle(1.0)
        s.keys("Down", "Down", "Return")
        s.settle(0.5)
        s.set_clipboard(BLOCK)
        s.keys("ctrl+v")
        s.focus(s.wait_window(PREVIEW))
        s.screenshot(os.path.join(work, "preview.png"))
        s.keys("Return")  # "Übernehmen" is the default button
        s.wait_gone(PREVIEW)
        s.focus()
        s.settle(0.5)
        s.save()
        # The program holds its file locked: the tool reads a copy.
        snapshot = os.path.join(work, "pasted.mym")
        shutil.copyfile(path, snapshot)
        gs.assert_same(pasted, gs.dump(snapshot), "file saved after the paste")
        s.keys("ctrl+z")
        s.settle(0.5)
        s.save()
        assert s.quit() == 0
        assert not s.asked
    gs.assert_same(undone, gs.dump(path), "file saved after Strg+Z")


gs.run(test)
