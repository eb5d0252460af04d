"""Subject view by mouse and keyboard: a double click on a grade cell edits the
grade, one on a read-only cell opens the evaluation; the grid's menu key and
Umschalt+F10 each hide a column, which stays hidden in the next run and goes
nowhere into the file."""
import configparser
import glob
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import gradelux_session as gs

# The subject view at 1240x760 on the sample: first subject BIO, rows by
# Nachname (Bäumer, Brückner, ...), "Klassenarbeit 1" at about x 1020.
ROW0_Y, ROW1_Y = 236, 253
NOTE1_X, NACHNAME_X = 1020, 230


def grade_id(data, kuerzel, art):
    return next(n["ID"] for n in data["Noten"] if n["Kuerzel"] == kuerzel and n["Notenart"] == art)


def bio_course(data, nachname):
    s = next(s for s in data["SchuelerListe"] if s["Nachname"] == nachname)
    return next(k for k in s["Kursliste"] if k["Kuerzel"] == "BIO")


def test(work):
    path = gs.copy_sample(work)
    expected = gs.dump(path)
    expected["DataModified"] = True  # the file stores the flag as it stood when saved
    bio_course(expected, "Bäumer")["IDNote1"] = grade_id(expected, "3", 0)
    with gs.Session(path) as s:
        s.keys("F10", "Down", "Return")
        # A grade cell of a graded class: the double click opens its editor.
        s.click(NOTE1_X, ROW0_Y, double=True)
        s.type("3")
        s.keys("Return")
        # A read-only cell: the evaluation of that course, cancelled.
        s.click(NACHNAME_X, ROW1_Y, double=True)
        box = s.wait_window("Zeugnisbeurteilung editieren")
        s.focus(box)
        s.keys("Escape")
        s.wait_gone("Zeugnisbeurteilung editieren")
        s.focus()
        # The menu key in the grid: "Spalten", the third column (Geb.Datum) off.
        s.click(NACHNAME_X, ROW1_Y)
        s.keys("Menu", "s", "Down", "Down", "Return")
        s.settle(0.5)
        # Umschalt+F10 opens the same menu (not the subject view's F10):
        # the fourth column (Personalnr) off.
        s.keys("shift+F10", "s", "Down", "Down", "Down", "Return")
        s.settle(0.5)
        s.keys("Escape")
        s.screenshot(os.path.join(os.environ.get("GRADELUX_SESSION_SHOTS", work), "columns.png"))
        s.save()
        assert s.quit() == 0
        ini = glob.glob(os.path.join(s.home, "config", "**", "registry.ini"), recursive=True)
        assert ini, "no registry file written"
        config = configparser.ConfigParser(interpolation=None, strict=False)
        config.optionxform = str
        config.read(ini[0], encoding="utf-8")
        for column in ("grdLeistungenGeburtsdatum", "grdLeistungenPersonalnr"):
            values = {k: v for section in config.sections() for k, v in config[section].items()
                      if k.endswith(column + ".Visible")}
            assert values and all(v in ("false", "0") for v in values.values()), (column, values)
    gs.assert_same(expected, gs.dump(path))


gs.run(test)
