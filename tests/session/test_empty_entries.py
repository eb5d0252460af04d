"""A file whose tables and lists hold empty entries (as the office's system may
write them): every view opens it, a typed grade is saved, and the saved file is
the original with exactly that grade changed, every empty entry in its place.
The tool's dump and pack of such a file give its bytes back."""
import copy
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import gradelux_session as gs

WEISS, DEUTSCH, NOTE_2 = 5001, 1, 4


def with_empty_entries(doc):
    """An empty entry first, in the middle and last of every table; the
    students' lists and the student list get theirs at the end, so that the
    views start on the same rows as with the sample."""
    def spread(items):
        middle = len(items) // 2
        return [None] + items[:middle] + [None] + items[middle:] + [None]

    for student in doc["SchuelerListe"]:
        for key in ("Kursliste", "Bemerkungen"):
            if student.get(key) is not None:
                student[key] = student[key] + [None]
    for key, value in doc.items():
        if isinstance(value, list) and key not in ("ColumnSettings", "SchuelerListe"):
            doc[key] = spread(value)
    doc["SchuelerListe"] = doc["SchuelerListe"] + [None]
    return doc


def test(work):
    path = os.path.join(work, "leer.mym")
    gs.pack(with_empty_entries(gs.dump(gs.SAMPLE)), path)
    with open(path, "rb") as f:
        packed = f.read()
    original = gs.dump(path)
    assert original["Noten"].count(None) == 3, "the fixture holds no empty grades"

    # dump, then pack: the same bytes
    again = os.path.join(work, "wieder.mym")
    gs.pack(original, again)
    with open(again, "rb") as f:
        assert f.read() == packed, "dump and pack of a file with empty entries changed its bytes"

    expected = copy.deepcopy(original)
    for student in expected["SchuelerListe"]:
        if student and student["ID"] == WEISS:
            for course in student["Kursliste"]:
                if course and course["FachID"] == DEUTSCH:
                    course["IDNote1"] = NOTE_2
    expected["DataModified"] = True
    with gs.Session(path) as s:
        # the student view on Weiß / Deutsch / Klassenarbeit 1, then every view
        s.keys("F9", "Return", delay=0.6)
        s.type("2", delay=0.3)
        s.keys("Return", "Escape", delay=0.3)
        s.keys("F8", "Down", "Return", "ctrl+Tab", "Down", delay=0.5)
        s.keys("F10", "Down", "Down", "F7", "Down", delay=0.5)
        s.screenshot(os.path.join(os.environ.get("GRADELUX_SESSION_SHOTS", work), "leer.png"))
        s.save()
        assert s.quit() == 0, "the program did not end cleanly"
        assert not s.asked, "quitting asked a question after the save"
    saved = gs.dump(path)
    gs.assert_same(expected, saved, "saved file")
    for key in ("Noten", "KlassenListe", "ZeugnisBemerkungen", "SchuelerListe"):
        assert len(saved[key]) == len(original[key]), f"{key}: length changed"


gs.run(test)
