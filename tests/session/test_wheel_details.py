"""Turning the mouse wheel over fields without the focus changes nothing: over
the student's "Weitere Daten" (conduct, cooperation, absences) and the lower
panel of "Leistungen". The file saved afterwards equals the original, and
quitting asks nothing."""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import gradelux_session as gs

# Window coordinates of the fields (the student view at 1240 x 760).
DETAILS = [(205, 209), (205, 238)] + [(200, y) for y in (267, 296, 325, 354, 383, 412)]
LOWER_PANEL = [(190, 605), (440, 605), (675, 605), (925, 605), (190, 640), (440, 640),
               (180, 675), (430, 675)]


def test(work):
    path = gs.copy_sample(work)
    original = gs.dump(path)
    with gs.Session(path) as s:
        s.keys("F9", "Return", delay=0.6)
        for x, y in LOWER_PANEL:
            s.wheel(x, y, down=True, turns=3)
            s.wheel(x, y, down=False, turns=1)
        s.click(160, 170)  # the page "Weitere Daten"
        for x, y in DETAILS:
            s.wheel(x, y, down=True, turns=3)
            s.wheel(x, y, down=False, turns=1)
        s.screenshot(os.path.join(os.environ.get("GRADELUX_SESSION_SHOTS", work), "wheel.png"))
        s.save()
        assert s.quit() == 0
        assert not s.asked, "quitting asked whether to save changes"
    gs.assert_same(original, gs.dump(path))


gs.run(test)
