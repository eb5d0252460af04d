"""Looking without typing: random navigation keys and wheel turns over the three
views, on a file full of values no editor can show, change nothing.

The file holds key-table values the tables do not list, texts longer than
their editors take, a Position and counts below zero, students without
lesson days whose other absences are set, and conduct grades of another
grading kind. Each fixed seed drives one session; it saves with F2 and quits:
the file's dump equals the original's and quitting asks nothing.

    test_look_without_typing.py [SEED ...]

CTest runs each seed as a test of its own, so that they run side by side;
without arguments every seed runs, one after the other.
"""
import os
import random
import sys

sys.path.insert(0, os.path.dirname(__file__))
import gradelux_session as gs

SEEDS = (11, 23, 37, 41, 59)
STEPS = 110
WHEEL = float(os.environ.get("GRADELUX_WALK_WHEEL", "0.2"))  # share of wheel turns
# Keys that move within a list; in a focused pick list or number field they
# would choose a value, so they come only while the focus is in a list.
LIST_KEYS = ("Up", "Down", "Home", "End", "Prior", "Next", "Escape")
# Keys that never choose a value wherever the focus is.
ANYWHERE_KEYS = ("Left", "Right", "Tab", "shift+Tab", "ctrl+Tab", "ctrl+shift+Tab", "ctrl+Prior",
                 "ctrl+Next", "alt+Left", "alt+Right", "alt+Home", "alt+End")
# Alt+Pfeil hoch/runter step through records, but open a focused pick list.
NAVIGATION_KEYS = ("alt+Up", "alt+Down")
# Each shows its view anew (after the welcome view), with the focus in its list.
VIEW_KEYS = ("F8", "F9", "F10")
def unshowable(data):
    """Every field shown and editable, and values no editor can show."""
    for column in data["ColumnSettings"]:
        column["Visible"] = True
    for flag in data["Settings"]:
        data["Settings"][flag] = True
    other_kind = {n["Notenart"]: n["ID"] for n in data["Noten"]}[1]  # a grade of kind 1
    for i, s in enumerate(data["SchuelerListe"]):
        s["Personalnummer"] = "PN-%02d-1234567890123" % i  # longer than 15
        s["Abschluss1"] = "NICHTDA"                        # not in the table
        s["Versetzungsart"] = "XX"
        s["Versetzt"] = "?"
        if i % 2 == 0:
            s["Unterrichtstage"] = -1                      # no lesson days ...
            s["Versaeumnisse"], s["Fehltage"], s["Fehlstunden"] = 7, 3, -2  # ... yet set
        s["IDVerhalten"] = other_kind                      # conduct of another kind
        s["IDMitarbeit"] = 99999                           # no grade at all
        for k, kurs in enumerate(s["Kursliste"]):
            kurs["Unterrichtsart"] = "ZZ"
            kurs["Fachstatus"] = "YY"
            kurs["Niveau"] = "N9"
            kurs["Merkmal"] = "Förderkurs" if k % 2 else "bilingual"
            kurs["Position"] = -1 if k == 0 else kurs["Position"]
            kurs["VergesseneHA"], kurs["VergesseneHANull"] = -3, False
            kurs["VergesseneAM"], kurs["VergesseneAMNull"] = -1, False
        for b in s["Bemerkungen"]:
            b["Merkmal"] = "Förderkursteilnahme"
            b["Position"] = -1
    return data


def walk(work, seed):
    path = os.path.join(work, "walk-%d.mym" % seed)
    source = gs.copy_sample(work, "source.mym")
    gs.pack(unshowable(gs.dump(source)), path)
    original = gs.dump(path)
    rng = random.Random(seed)
    with gs.Session(path) as s:
        s.keys("F9")
        in_list = True
        for _ in range(STEPS):
            r = rng.random()
            if in_list and r < WHEEL:
                # Over any field: a field without the focus must not change.
                s.wheel(rng.randrange(20, s.width - 20), rng.randrange(80, s.height - 40),
                        down=rng.random() < 0.5, turns=rng.randint(1, 3))
            elif in_list and r < 0.55:
                s.keys(rng.choice(LIST_KEYS), delay=0.08)
            elif in_list and r < 0.6:
                s.keys(rng.choice(NAVIGATION_KEYS), delay=0.08)
            elif r < 0.7:
                # Building a view takes a moment; keys must not run ahead of it.
                s.keys("F5", rng.choice(VIEW_KEYS), delay=0.08)
                s.settle(1.0)
                in_list = True
            else:
                key = rng.choice(ANYWHERE_KEYS)
                s.keys(key, delay=0.08)
                in_list = in_list and key.startswith("alt+")
        s.settle(2.0)
        s.focus()
        s.keys("Escape", "Escape", "F5")
        s.settle(2.0)  # the welcome view: every view commits as it goes
        s.save()
        assert s.quit() == 0
        assert not s.asked, "quitting asked whether to save"
    gs.assert_same(original, gs.dump(path), "file after seed %d" % seed)


def test(work):
    for seed in [int(a) for a in sys.argv[1:]] or SEEDS:
        walk(work, seed)


gs.run(test)
