"""The view keys in quick succession on a whole school (2,000 students with 15 courses
each): F8, F9, F10, F8, F9 pressed without waiting, then Return and a grade typed at
once. No key is lost: the saved file is the original with exactly that grade."""
import copy
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
import gradelux_session as gs

HERE = os.path.dirname(os.path.abspath(__file__))


def test(work):
    json_path = os.path.join(work, "school.json")
    path = os.path.join(work, "school.mym")
    subprocess.run([sys.executable, os.path.join(HERE, "..", "..", "bench", "make_school.py"),
                    json_path], check=True)
    gs.tool("pack", json_path, path)
    original = gs.dump(path)
    with gs.Session(path) as s:
        # No waiting: the keys run ahead of the views being built (the first
        # three) and of the kept ones shown again (the last two).
        s.xdo("key", "--clearmodifiers", "--delay", "30", "F8", "F9", "F10", "F8", "F9",
              "Return", "1", "Return")
        s.settle(5.0)
        s.keys("Escape", delay=0.3)
        s.save()
        assert s.quit() == 0, "the program did not end cleanly"
    saved = gs.dump(path)
    # The student list is sorted by name: the first student shown is the one F9 chose.
    changed = [(i, k) for i, st in enumerate(saved["SchuelerListe"])
               for k, kurs in enumerate(st["Kursliste"])
               if kurs != original["SchuelerListe"][i]["Kursliste"][k]]
    assert len(changed) == 1, f"expected one changed course, found {len(changed)}: {changed[:5]}"
    i, k = changed[0]
    expected = copy.deepcopy(original)
    expected["DataModified"] = True
    course = expected["SchuelerListe"][i]["Kursliste"][k]
    grade = {n["Kuerzel"]: n["ID"] for n in original["Noten"]
             if n and n["Notenart"] in (2, kind_of(original, original["SchuelerListe"][i]))}
    assert "1" in grade, "the school's grades have no 1"
    course[first_grade_field(original, course)] = grade["1"]
    gs.assert_same(expected, saved, "saved file")


def kind_of(doc, student):
    for klasse in doc["KlassenListe"]:
        if klasse and klasse["ID"] == student["IDKlasse"]:
            return klasse["Notenart"]
    return -1


def first_grade_field(doc, course):
    """The grade field the student view's first grade column shows."""
    fields = ["IDNote1", "IDNote2", "IDNote3", "IDNote4", "IDNote5", "IDEndnote1", "IDEndnote2"]
    for field, setting in zip(fields, doc["ColumnSettings"][:7]):
        if setting["Visible"]:
            return field
    raise AssertionError("no grade column is visible")


gs.run(test)
