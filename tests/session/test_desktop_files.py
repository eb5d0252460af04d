"""Files reach the running program as on a desktop: a second start hands its
file over (after the first one's save question) and ends at once, a dropped
".mym" opens and anything else dropped is refused, Alt+D and a digit open a
recent file, every opened file is in the desktop's recently-used.xbel, and a
socket left by a killed program is replaced."""
import os
import shutil
import subprocess
import sys
import time
import urllib.parse
import xml.etree.ElementTree as ET

sys.path.insert(0, os.path.dirname(__file__))
import gradelux_session as gs

BOOKMARK = "{http://www.freedesktop.org/standards/desktop-bookmarks}"
DRAG_SOURCE = os.environ.get("GRADELUX_DRAG_SOURCE",
                             os.path.join(gs.BUILD, "tests", "session", "gradelux-dragsource"))


def recent(s):
    """{path: count of Gradelux's uses} from the desktop's list, read with an XML parser."""
    path = os.path.join(s.home, "data", "recently-used.xbel")
    if not os.path.exists(path):
        return {}
    result = {}
    for bookmark in ET.parse(path).getroot().iter("bookmark"):
        href = bookmark.get("href")
        assert href.startswith("file://"), href
        for app in bookmark.iter(BOOKMARK + "application"):
            if app.get("name") == "Gradelux":
                result[urllib.parse.unquote(href[len("file://"):])] = int(app.get("count"))
    return result


def wait_recent(s, path, count, timeout=20):
    end = time.time() + timeout * gs.SLOW
    while time.time() < end:
        if recent(s).get(path) == count:
            return
        time.sleep(0.1)
    raise AssertionError(f"{path} not in recently-used.xbel {count} times: {recent(s)}")


def second_start(s, *args):
    """Runs another gradelux in the same session; returns (exit code, seconds)."""
    start = time.time()
    r = subprocess.run([gs.PROGRAM, *args], env=s.env(), capture_output=True, timeout=30)
    return r.returncode, time.time() - start


def drag(s, path, to=(700, 500)):
    """Drags the file from a small source window onto the main window;
    returns whether the drop was accepted."""
    source = subprocess.Popen([DRAG_SOURCE, path], env={**s.env(), "QT_QPA_PLATFORM": "xcb"},
                              stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    window = s.wait_window("Ziehquelle")
    s.idle(0.5)
    s.xdo("mousemove", "--sync", "150", "100")
    s.xdo("mousedown", "1")
    s.idle(0.2)
    x0, y0 = 150, 100
    for i in range(1, 13):
        s.xdo("mousemove", "--sync", str(x0 + (to[0] - x0) * i // 12), str(y0 + (to[1] - y0) * i // 12))
        s.idle(0.05)
    s.idle(0.3)
    s.xdo("mouseup", "1")
    out, _ = source.communicate(timeout=30 * gs.SLOW)
    s.wait_gone("Ziehquelle")
    del window
    s.settle()
    return source.returncode == 0 and b"accepted" in out


def test(work):
    first = gs.copy_sample(work, "Erste.mym")
    other = gs.copy_sample(work, "Zweite.mym")
    dropped = gs.copy_sample(work, "Gezogen.mym")
    text = os.path.join(work, "Notizen.txt")
    with open(text, "w") as f:
        f.write("keine Datendatei\n")
    with gs.Session(first) as s:
        wait_recent(s, first, 1)
        # An unsaved grade, so the hand-over must ask first.
        s.keys("F9", "Down", "Return", delay=0.6)
        s.type("2")
        s.keys("Return")
        code, seconds = second_start(s, other)
        assert code == 0, code
        assert seconds < 1.0 * gs.SLOW, f"the second start took {seconds:.2f} s"
        s.answer(gs.QUESTION_TITLE, "n")
        wait_recent(s, other, 1)
        assert gs.dump(first) == gs.dump(gs.SAMPLE), "Nein saved the first file"

        # A second start without a file only brings the first to the front.
        code, seconds = second_start(s)
        assert code == 0 and seconds < 1.0 * gs.SLOW, (code, seconds)

        assert drag(s, dropped), "the drop of a .mym was refused"
        wait_recent(s, dropped, 1)
        assert not drag(s, text), "the drop of a text file was taken"
        assert not s.find_window("Fehler") and not s.find_window("Information")
        assert text not in recent(s)

        # Newest first: Gezogen, Zweite, Erste; Alt+D 2 opens Zweite again.
        s.focus()
        s.keys("alt+d", "2", delay=0.5)
        wait_recent(s, other, 2)

        # A killed program leaves its socket; the next one takes it over.
        s.kill()
        assert os.path.exists(os.path.join(s.home, "runtime", "gradelux.socket"))
        s.start()
        code, seconds = second_start(s, other)
        assert code == 0 and seconds < 1.0 * gs.SLOW, (code, seconds)
        wait_recent(s, other, 3)
        assert s.quit() == 0


gs.run(test)
