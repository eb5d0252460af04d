"""The main window comes back where and as large as it was left, maximised
stays maximised, and a screen that got smaller shows the whole window."""
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(__file__))
import gradelux_session as gs


def maximised(s):
    r = subprocess.run(["xprop", "-id", s.window, "_NET_WM_STATE"], capture_output=True, text=True,
                       env={"DISPLAY": s.display, "PATH": os.environ["PATH"]})
    return "_NET_WM_STATE_MAXIMIZED_VERT" in r.stdout and "_NET_WM_STATE_MAXIMIZED_HORZ" in r.stdout


def test(work):
    with gs.Session(None, window_manager=True, place=False) as s:
        s.start()
        # The first start fits the screen: never larger than it.
        x, y, w, h = s.geometry(frame=True)
        assert 0 <= x and 0 <= y and x + w <= 1280 and y + h <= 900, (x, y, w, h)

        s.xdo("windowsize", "--sync", s.window, "900", "640")
        s.xdo("windowmove", "--sync", s.window, "120", "90")
        s.settle()
        placed = s.geometry()
        assert placed[2:] == (900, 640), placed
        assert s.quit() == 0
        s.start()
        assert s.geometry() == placed, (s.geometry(), placed)

        # Maximised stays maximised, and its normal size is kept behind it.
        s.keys("super+m")
        s.settle()
        assert maximised(s), "openbox did not maximise the window"
        assert s.quit() == 0
        s.start()
        assert maximised(s), "the window did not come back maximised"
        s.keys("super+m")
        s.settle()
        assert not maximised(s)
        assert s.geometry()[2:] == placed[2:], (s.geometry(), placed)
        assert s.quit() == 0

        # A smaller screen than the stored window: all of it is on the screen.
        s.restart_x("800x600")
        s.start()
        s.settle(1.0)
        x, y, w, h = s.geometry(frame=True)
        assert x >= 0 and y >= 0 and x + w <= 800 and y + h <= 600, (x, y, w, h)
        s.screenshot(os.path.join(work, "small.png"))
        if os.environ.get("GRADELUX_KEEP_SHOTS"):
            s.screenshot(os.path.join(os.environ["GRADELUX_KEEP_SHOTS"], "small-screen.png"))
        assert s.quit() == 0


gs.run(test)
