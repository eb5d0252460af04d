"""Opening the sample, walking the three views and quitting writes nothing and asks nothing."""
import os
import sys

sys.path.insert(0, os.path.dirname(__file__))
import gradelux_session as gs


def test(work):
    path = gs.copy_sample(work)
    original = open(path, "rb").read()
    with gs.Session(path) as s:
        s.keys("F9", "Return", "F8", "Down", "Return", "F10", "Down")
        s.screenshot(os.path.join(work, "views.png"))
        assert s.quit() == 0
        assert not s.asked
    assert open(path, "rb").read() == original, "the file changed without an edit"


gs.run(test)
