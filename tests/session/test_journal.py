"""Grades typed and then lost to SIGKILL come back with "Wiederherstellen" and are saved exactly
as typed; with "Verwerfen" the file stays byte-identical and no journal is left."""
import copy
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import gradelux_session as gs

RECOVERY_TITLE = "Ungesicherte Änderungen"
# Typed into "Klassenarbeit 1" of the first three courses of the first student, and the grade
# IDs the sample's grade table gives them.
GRADES = [("2", 4), ("3", 7), ("4", 10)]


def type_grades(s):
    s.keys("F9", "Return")
    for text, _ in GRADES:
        # Escape closes the narrowed list, the arrow stores and goes one row down.
        s.type(text)
        s.keys("Escape", "Down")
    s.settle(0.3)


def test(work):
    path = gs.copy_sample(work)
    original = gs.dump(path)
    original_bytes = open(path, "rb").read()
    with gs.Session(path) as s:
        type_grades(s)
        # At once: the batched flush to disk need not have run.
        s.kill()
        assert open(path, "rb").read() == original_bytes, "the kill changed the file"
        assert len(s.state_files()) == 1, s.state_files()
        s.launch()
        s.answer(RECOVERY_TITLE, "Return")
        s.attach()
        s.screenshot(os.path.join(work, "restored.png"))
        s.save()
        assert s.quit() == 0
        assert not s.asked, "quitting after the save asked"
        assert s.state_files() == [], s.state_files()
    expected = copy.deepcopy(original)
    expected["DataModified"] = True  # the save records the flag as it stood
    for i, (_, grade) in enumerate(GRADES):
        expected["SchuelerListe"][0]["Kursliste"][i]["IDNote1"] = grade
    gs.assert_same(expected, gs.dump(path))

    path = gs.copy_sample(work, "Zweite.mym")
    with gs.Session(path) as s:
        type_grades(s)
        s.kill()
        s.launch()
        s.answer(RECOVERY_TITLE, "alt+v")
        s.answer(gs.QUESTION_TITLE, "alt+j")  # "wirklich verwerfen?"
        s.attach()
        assert s.quit() == 0
        assert not s.asked, "quitting after Verwerfen asked"
        assert s.state_files() == [], s.state_files()
    assert open(path, "rb").read() == original_bytes, "Verwerfen changed the file"


gs.run(test)
