"""Typing grades as a teacher does in each of the four course grids: Return,
Tab, the arrows and Escape, with and without the narrowed list. Each walk
saves with F2; the whole saved file must be the original with exactly the
typed grades (and nothing else) changed."""
import copy
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import gradelux_session as gs

NAMED = {"Return", "Tab", "shift+Tab", "Up", "Down", "Escape", "alt+Down"}


def walk(s, script):
    """Keys and texts in order: xdotool key names from NAMED are pressed,
    anything else is typed."""
    for step in script:
        if step in NAMED:
            s.keys(step, delay=0.3)
        else:
            s.type(step, delay=0.3)


def course(data, student_id, fach_id):
    for student in data["SchuelerListe"]:
        if student["ID"] == student_id:
            for k in student["Kursliste"]:
                if k["FachID"] == fach_id:
                    return k
    raise AssertionError(f"no course {fach_id} of student {student_id}")


def entry(work, name, open_keys, click, script, changes):
    """Opens the sample, reaches the grid with open_keys, clicks the start
    cell (window coordinates, or None), walks the script, saves, quits
    without a question and compares the whole file."""
    path = gs.copy_sample(work, f"{name}.mym")
    original = gs.dump(path)
    expected = copy.deepcopy(original)
    for (student_id, fach_id, field), value in changes.items():
        course(expected, student_id, fach_id)[field] = value
    # The file saved after a change carries the flag as the program holds it.
    expected["DataModified"] = True
    with gs.Session(path) as s:
        s.keys(*open_keys, delay=0.6)
        if click:
            s.click(*click)
        walk(s, script)
        s.screenshot(os.path.join(os.environ.get("GRADELUX_SESSION_SHOTS", work), f"{name}.png"))
        s.keys("Escape", delay=0.3)
        s.save()
        assert s.quit() == 0, f"{name}: the program did not end cleanly"
        assert not s.asked, f"{name}: quitting asked a question after the save"
    gs.assert_same(expected, gs.dump(path), f"{name}: saved file")


# Grade IDs of the sample's table: grading kind 0 ...
G = {"1": 1, "1-": 2, "2+": 3, "2": 4, "2-": 5, "3+": 6, "3": 7, "3-": 8, "4+": 9, "4": 10,
     "4-": 11, "5+": 12, "5": 13, "5-": 14, "6": 15}
# ... and kind 1 (class Q1).
P = {"13": 102, "1": 114}
WEISS, GROSSMANN, BAEUMER, BRUECKNER, DUERR = 5001, 5002, 5007, 5005, 5019
D, M, BIO = 1, 2, 4


def test(work):
    # Student view: the cursor starts on D / Klassenarbeit 1 of Jürgen Weiß;
    # every grade column narrows its list while typing.
    entry(work, "student-view", ["F9", "Return"], None, [
        "2", "Return",           # one Return stores and opens the next cell
        "3-", "Return",
        "1", "Tab",              # Tab as well
        "4", "Escape", "Down",   # list closed: the arrow stores and goes down
        "5", "alt+Down", "Down", "Return",  # list opened: the arrow picks 5+ (5 is first)
        "Escape",
        "7", "Return", "Escape",  # no grade: not stored, Escape restores
        "6", "Return",           # Gesamtnote; Return opens the next cells ...
        "Return", "Return", "Return", "Return", "Return",  # ... leaving them writes nothing
    ], {
        (WEISS, D, "IDNote1"): G["2"], (WEISS, D, "IDNote2"): G["3-"],
        (WEISS, D, "IDNote3"): G["1"], (WEISS, D, "IDEndnote1"): G["4"],
        (WEISS, M, "IDEndnote1"): G["5+"], (WEISS, M, "IDEndnote2"): G["6"],
    })
    # Class view, Schüler-Matrix (the grid sorted by Position).
    # Its grade lists open only on request, so typing narrows nothing here.
    entry(work, "students-matrix", ["F8", "Down", "Return"], (750, 255), [
        "2", "Tab", "3-", "Tab", "4", "Tab",
        "Down", "1", "Up",          # no list: the arrows store and move
        "Tab", "Tab", "Tab",        # Gesamtnote, Mahnung, Mündlich
        "2+", "Tab",
    ], {
        (WEISS, D, "IDNote1"): G["2"], (WEISS, D, "IDNote2"): G["3-"],
        (WEISS, D, "IDNote3"): G["4"], (WEISS, M, "IDEndnote1"): G["1"],
        (WEISS, D, "IDZusatzNote1"): G["2+"],
    })
    # Class view, Fächer-Matrix (BIO of 5a, sorted by name): Bäumer first.
    # No subject until the first arrow key, which takes the first (BIO).
    entry(work, "subjects-matrix", ["F8", "Down", "Return", "ctrl+Tab", "Down"], (960, 230), [
        "1", "Return", "2", "Return", "Escape",
        "Down", "3", "Down",          # Brückner / Test, then on to Großmann
        "7", "Return", "Escape",      # refused, restored
        "3", "Down",                  # no list here: the arrow stores, goes down
    ], {
        (BAEUMER, BIO, "IDNote1"): G["1"], (BAEUMER, BIO, "IDNote2"): G["2"],
        (BRUECKNER, BIO, "IDNote3"): G["3"], (GROSSMANN, BIO, "IDNote3"): G["3"],
    })
    # Subject view: BIO of every class; Dürr is in Q1 (points, kind 1).
    entry(work, "subject-view", ["F10", "Down"], (1020, 236), [
        "5-", "Tab", "4", "Tab", "Escape",
        "Down", "2", "Return", "Escape",   # Brückner / Test, on to Zeugnisnote
        "Down", "1", "Return",        # Dürr / Zeugnisnote: 1 point, never "15" by its prefix
        "Escape", "13", "Return",     # Endnote (Gesamt): the row's own grading kind
    ], {
        (BAEUMER, BIO, "IDNote1"): G["5-"], (BAEUMER, BIO, "IDNote2"): G["4"],
        (BRUECKNER, BIO, "IDNote3"): G["2"], (DUERR, BIO, "IDEndnote1"): P["1"],
        (DUERR, BIO, "IDEndnote2"): P["13"],
    })


gs.run(test)
