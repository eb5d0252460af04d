"""The class view by keyboard, with real keys: Enter on a class opens the students
matrix with the keyboard in its list, Enter on a student goes to the first grade
cell, Escape comes back, Alt+Pfeil runter steps to the next student from inside
the grid (same column), Strg+Tab goes from the grid to the subjects matrix, where
the first arrow key takes the first subject and Enter goes to the first grade cell
of the course grid. The typed grades land in exactly the cells these keys lead to."""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import gradelux_session as gs


def school(data):
    """Class 5a first, with three students of one course "D" each."""
    keep = [s for s in data["SchuelerListe"] if s["IDKlasse"] == 101][:3]
    for s, name in zip(keep, ("Adler", "Berg", "Claus")):
        s["Nachname"] = name
        s["Kursliste"] = [k for k in s["Kursliste"] if k["Kuerzel"] == "D"][:1]
        s["Kursliste"][0].update(IDNote1=0, IDNote2=0)
    data["SchuelerListe"] = keep
    for column in data["ColumnSettings"]:
        column["Visible"] = True
    return data


def test(work):
    path = os.path.join(work, "klasse.mym")
    gs.pack(school(gs.dump(gs.copy_sample(work, "source.mym"))), path)
    before = gs.dump(path)
    kind0 = {n["Kuerzel"]: n["ID"] for n in before["Noten"] if n["Notenart"] == 0}
    with gs.Session(path) as s:
        s.keys("F8")
        s.settle(1.0)
        s.keys("Down", "Return")           # 5a, on the students matrix, in its list
        s.keys("Down", "Return")           # Berg: the first grade cell
        s.type("3")
        s.keys("Tab", "Escape")            # stored; back to the list
        s.keys("Return", "alt+Down")       # into Berg's grid, then on to Claus
        s.settle(0.5)
        s.keys("Escape", "Return")         # Claus's list row, his first grade cell
        s.type("4")
        s.keys("Tab", "Escape")
        s.keys("ctrl+Tab")                 # from the grid to the subjects matrix
        s.settle(0.5)
        s.keys("Down")                     # no subject yet: the first arrow takes "D"
        s.keys("Return")                   # the first grade cell, Adler's row
        s.type("2")
        s.keys("Tab", "Escape")
        s.settle(0.5)
        s.save()
        assert s.quit() == 0
        assert not s.asked
    expected = before
    expected["DataModified"] = True  # the file says the teacher changed it
    expected["SchuelerListe"][0]["Kursliste"][0]["IDNote1"] = kind0["2"]
    expected["SchuelerListe"][1]["Kursliste"][0]["IDNote1"] = kind0["3"]
    expected["SchuelerListe"][2]["Kursliste"][0]["IDNote1"] = kind0["4"]
    gs.assert_same(expected, gs.dump(path))


gs.run(test)
