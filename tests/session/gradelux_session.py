"""Drives the real program in a real X session for the session tests.

Each Session starts its own Xvfb, runs the built `gradelux` on a data file
with a private home (XDG folders in a temporary directory) and sends real key,
mouse and wheel events with xdotool, so pop-up lists grab the keyboard and
wheel events reach the widget under the pointer, as on a desktop. What the
program saved is read back with `gradelux-tool dump` and compared as a whole.

CTest passes GRADELUX_BUILD_DIR (the build folder) and, under the sanitizer
build, GRADELUX_SESSION_SLOW (a factor for the longest wait). Waits after keys
and for views end as soon as the program and its X server are idle (they have
used no processor time for a moment and neither is waiting to run), so a slow
build waits longer and a fast one does not sit out fixed pauses.
"""

import contextlib
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import traceback

BUILD = os.environ.get("GRADELUX_BUILD_DIR", os.path.join(os.path.dirname(__file__), "../../build"))
PROGRAM = os.path.join(BUILD, "src", "gradelux")
TOOL = os.path.join(BUILD, "src", "tools", "gradelux-tool")
SAMPLE = os.path.join(BUILD, "data", "Beispiel.mym")
SLOW = float(os.environ.get("GRADELUX_SESSION_SLOW", "1"))
MAIN_TITLE = "Gradelux 6"
QUESTION_TITLE = "Bestätigen"


def pause(seconds):
    time.sleep(seconds * SLOW)


def _cpu_state(pid):
    """(processor ticks used so far, whether it runs or waits to run) of a
    process; None when it is gone."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as f:
            fields = f.read().rsplit(b")", 1)[1].split()
    except OSError:
        return None
    # After the name: state, ppid, ... utime and stime are fields 14 and 15.
    return int(fields[11]) + int(fields[12]), fields[0] in (b"R", b"D")


def wait_idle(pids, most, least=0.03, quiet=0.12):
    """Returns once every process in pids has used no processor time for
    `quiet` seconds and none is running or waiting to run, or after `most`
    seconds (times SLOW) at the latest. `least` covers the time an event
    takes to reach the program."""
    end = time.time() + most * SLOW
    time.sleep(min(least, most * SLOW))
    last = None
    since = time.time()
    while time.time() < end:
        now = [_cpu_state(p) for p in pids]
        ticks = [n[0] for n in now if n]
        busy = any(n[1] for n in now if n)
        if busy or ticks != last:
            last, since = ticks, time.time()
        elif time.time() - since >= quiet:
            return
        time.sleep(0.02)


def tool(*args, check=True, input_bytes=None):
    """Runs gradelux-tool; returns its CompletedProcess (stdout as bytes)."""
    return subprocess.run([TOOL, *args], check=check, capture_output=True, input=input_bytes)


def dump(path):
    """The whole data file as the tool's JSON, parsed."""
    return json.loads(tool("dump", path).stdout.decode("utf-8"))


def pack(data, path):
    """Writes a data file from JSON data (a dict) through the tool."""
    with tempfile.NamedTemporaryFile("w", suffix=".json", delete=False, encoding="utf-8") as f:
        json.dump(data, f, ensure_ascii=False)
        name = f.name
    try:
        tool("pack", name, path)
    finally:
        os.unlink(name)


def differences(expected, actual, path="$", limit=20):
    """Where two dumps differ, as readable paths (at most `limit`)."""
    found = []

    def walk(e, a, p):
        if len(found) >= limit:
            return
        if isinstance(e, dict) and isinstance(a, dict):
            for k in list(e.keys()) + [k for k in a.keys() if k not in e]:
                if k not in a or k not in e:
                    found.append(f"{p}.{k}: {'missing' if k not in a else 'unexpected'}")
                else:
                    walk(e[k], a[k], f"{p}.{k}")
        elif isinstance(e, list) and isinstance(a, list):
            if len(e) != len(a):
                found.append(f"{p}: {len(e)} elements expected, {len(a)} found")
            for i, (x, y) in enumerate(zip(e, a)):
                walk(x, y, f"{p}[{i}]")
        elif e != a:
            found.append(f"{p}: expected {e!r}, found {a!r}")

    walk(expected, actual, path)
    return found


def assert_same(expected, actual, what="saved file"):
    diff = differences(expected, actual)
    if diff:
        raise AssertionError(f"{what} differs:\n  " + "\n  ".join(diff))


class Session:
    """The program on one data file in its own X server.

    with Session(path) as s:
        s.keys("F10", "Down", "Return"); s.type("3"); s.keys("Return")
        s.save(); s.quit()
    """

    def __init__(self, datafile, width=1240, height=760, args=(), env=None, screen="1280x900",
                 window_manager=False, place=True):
        """screen: the size of the X screen; window_manager: run openbox in it
        (window frames, maximising, placement as on a desktop); place: move
        the main window to the top left and give it width x height after
        each start (False keeps where the program put it)."""
        self.datafile = datafile
        self.width, self.height = width, height
        self.screen = screen
        self.window_manager = window_manager
        self.place = place
        self.wm = None
        self.args = list(args)
        self.extra_env = dict(env or {})
        self.home = tempfile.mkdtemp(prefix="gradelux-session-")
        self.xvfb = None
        self.proc = None
        self.display = None
        self.window = None
        self.asked = []  # titles of the questions quit() answered

    # --- start and stop -------------------------------------------------
    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()
        return False

    def env(self):
        h = self.home
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": h,
            "XDG_CONFIG_HOME": f"{h}/config",
            "XDG_DATA_HOME": f"{h}/data",
            "XDG_CACHE_HOME": f"{h}/cache",
            "XDG_STATE_HOME": f"{h}/state",
            "XDG_CONFIG_DIRS": f"{h}/etc-xdg",
            "XDG_DATA_DIRS": "/usr/local/share:/usr/share",
            "XDG_RUNTIME_DIR": f"{h}/runtime",
            "DISPLAY": self.display,
            "QT_QPA_PLATFORM": "xcb",
            "LANG": os.environ.get("GRADELUX_SESSION_LANG", "C.UTF-8"),
        }
        for key in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"):
            if key in os.environ:
                env[key] = os.environ[key]
        if "ASAN_OPTIONS" in env:
            # The X keyboard library copies bounded strings that have no end mark
            # (strndup); the strict string check reads on to an end mark and
            # reports that as an overflow. Bounded reads are still checked.
            env["ASAN_OPTIONS"] += ":strict_string_checks=0"
        env.update(self.extra_env)
        return env

    def start_xvfb(self):
        read_fd, write_fd = os.pipe()
        # -noreset: without it the server starts over whenever its last client
        # goes (a killed program, an xdotool call) and refuses connections meanwhile.
        self.xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{self.screen}x24", "-nolisten", "tcp",
             "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b""
        with os.fdopen(read_fd, "rb") as pipe:
            while not number.endswith(b"\n"):
                chunk = pipe.read(1)
                if not chunk:
                    raise RuntimeError("Xvfb did not start")
                number += chunk
        self.display = ":" + number.decode().strip()
        if self.window_manager:
            self.start_window_manager()

    def start_window_manager(self):
        """openbox with one key of our own: super+m maximises and restores."""
        config = os.path.join(self.home, "openbox-rc.xml")
        with open(config, "w") as f:
            f.write('<?xml version="1.0"?>\n<openbox_config xmlns="http://openbox.org/3.4/rc">'
                    '<keyboard><keybind key="W-m"><action name="ToggleMaximize"/></keybind>'
                    '</keyboard></openbox_config>\n')
        self.wm = subprocess.Popen(["openbox", "--config-file", config],
                                   env={**self.env(), "DISPLAY": self.display},
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        end = time.time() + 10 * SLOW
        while time.time() < end:
            r = subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"], capture_output=True,
                               text=True, env={"DISPLAY": self.display, "PATH": os.environ["PATH"]})
            if "window id" in r.stdout:
                return
            time.sleep(0.1)
        raise RuntimeError("openbox did not start")

    def restart_x(self, screen):
        """A new X server of another size (the program must have ended)."""
        for p in (self.wm, self.xvfb):
            if p and p.poll() is None:
                p.terminate()
                with contextlib.suppress(subprocess.TimeoutExpired):
                    p.wait(timeout=10)
        self.wm = self.xvfb = None
        self.screen = screen
        self.start_xvfb()

    def start(self):
        for d in ("config", "data", "cache", "state", "etc-xdg"):
            os.makedirs(os.path.join(self.home, d), exist_ok=True)
        os.makedirs(os.path.join(self.home, "runtime"), mode=0o700, exist_ok=True)
        if self.xvfb is None:
            self.start_xvfb()
        args = [self.datafile] if self.datafile else []
        self.proc = self.spawn(args)
        self.window = self.wait_window(MAIN_TITLE)
        if self.place:
            self.xdo("windowmove", "--sync", self.window, "0", "0")
            self.xdo("windowsize", "--sync", self.window, str(self.width), str(self.height))
        self.focus()
        self.settle(1.0)

    def spawn(self, args):
        # Into a file, not a pipe: a program that prints much (a sanitizer's
        # report) would otherwise block on a pipe nobody reads while it runs.
        with open(os.path.join(self.home, "program.log"), "ab") as log:
            return subprocess.Popen([PROGRAM, *args, *self.args], env=self.env(),
                                    stdout=log, stderr=subprocess.STDOUT)

    def restart(self):
        """Starts the program again on the same file, home and X server."""
        self.start()

    def launch(self):
        """Starts the program without waiting for its main window, for a
        question the open flow asks before the window shows; answer() it,
        then attach()."""
        for d in ("config", "data", "cache", "state", "etc-xdg"):
            os.makedirs(os.path.join(self.home, d), exist_ok=True)
        os.makedirs(os.path.join(self.home, "runtime"), mode=0o700, exist_ok=True)
        if self.xvfb is None:
            self.start_xvfb()
        args = [self.datafile] if self.datafile else []
        self.proc = self.spawn(args)

    def answer(self, title, *keys, timeout=30):
        """Waits for a window with exactly this title, focuses it and presses
        the keys; returns the window's id."""
        box = self.wait_window(title, timeout)
        self.idle(0.3)
        self.focus(box)
        self.keys(*keys)
        return box

    def attach(self):
        """Waits for the main window and places it as start() does."""
        self.window = self.wait_window(MAIN_TITLE)
        self.xdo("windowmove", "--sync", self.window, "0", "0")
        self.xdo("windowsize", "--sync", self.window, str(self.width), str(self.height))
        self.focus()
        self.settle(1.0)

    def state_files(self, pattern=".journal"):
        """Names of the files in the program's state folder ending in pattern."""
        folder = os.path.join(self.home, "state", "Quennel Software", "Gradelux 6")
        if not os.path.isdir(folder):
            return []
        return sorted(f for f in os.listdir(folder) if f.endswith(pattern))

    def kill(self, sig=signal.SIGKILL):
        """Ends the program at once (a crash or a power cut for it)."""
        if self.proc and self.proc.poll() is None:
            self.proc.send_signal(sig)
            self.proc.wait(timeout=30)

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait(timeout=30)
        if self.wm and self.wm.poll() is None:
            self.wm.terminate()
            with contextlib.suppress(subprocess.TimeoutExpired):
                self.wm.wait(timeout=10)
        if self.xvfb and self.xvfb.poll() is None:
            self.xvfb.terminate()
            with contextlib.suppress(subprocess.TimeoutExpired):
                self.xvfb.wait(timeout=10)
        shutil.rmtree(self.home, ignore_errors=True)

    def output(self, tail=20000):
        """The end of what the program printed."""
        with contextlib.suppress(OSError), open(os.path.join(self.home, "program.log"), "rb") as f:
            return f.read()[-tail:].decode("utf-8", "replace")
        return ""

    # --- X helpers ---------------------------------------------------------
    def xdo(self, *args, check=True):
        r = subprocess.run(["xdotool", *args], env={"DISPLAY": self.display, "PATH": os.environ["PATH"]},
                           capture_output=True, text=True, timeout=60 * SLOW)
        if check and r.returncode != 0:
            raise RuntimeError(f"xdotool {' '.join(args)}: {r.stderr.strip()}")
        return r.stdout.strip()

    def geometry(self, window=None, frame=False):
        """(x, y, width, height) on the screen of the window's client area
        (xwininfo: xdotool's position is off by the frame under a window
        manager), or with frame=True of the window manager's frame around it."""
        env = {"DISPLAY": self.display, "PATH": os.environ["PATH"]}
        window = window or self.window
        r = subprocess.run(["xwininfo", "-id", window], capture_output=True, text=True, check=True,
                           env=env)
        info = {}
        for line in r.stdout.splitlines():
            key, _, value = line.strip().partition(":")
            info[key] = value.strip()
        x, y = int(info["Absolute upper-left X"]), int(info["Absolute upper-left Y"])
        w, h = int(info["Width"]), int(info["Height"])
        if frame:
            r = subprocess.run(["xprop", "-id", window, "_NET_FRAME_EXTENTS"], capture_output=True,
                               text=True, env=env)
            if "=" in r.stdout:
                left, right, top, bottom = (int(v) for v in r.stdout.split("=")[1].split(","))
                x, y, w, h = x - left, y - top, w + left + right, h + top + bottom
        return x, y, w, h

    def find_window(self, title):
        """The id of a visible window with exactly this title, or None."""
        out = self.xdo("search", "--onlyvisible", "--name", f"^{title}$", check=False)
        return out.splitlines()[0] if out else None

    def wait_window(self, title, timeout=30):
        end = time.time() + timeout * SLOW
        while time.time() < end:
            if self.proc is not None and self.proc.poll() is not None:
                raise AssertionError(f"program ended (exit {self.proc.returncode}) before "
                                     f"window {title!r} appeared:\n{self.output()}")
            w = self.find_window(title)
            if w:
                return w
            time.sleep(0.1)
        raise AssertionError(f"no window {title!r} within {timeout}s")

    def wait_gone(self, title, timeout=15):
        end = time.time() + timeout * SLOW
        while time.time() < end:
            if not self.find_window(title):
                return
            time.sleep(0.1)
        raise AssertionError(f"window {title!r} still open after {timeout}s")

    def focus(self, window=None):
        self.xdo("windowfocus", "--sync", window or self.window)

    # --- input -------------------------------------------------------------
    def keys(self, *keys, delay=0.15):
        """Presses each key (xdotool names: Return, Tab, shift+Tab, F2,
        alt+Down, ctrl+Tab, Escape, KP_Add ...) with a pause after each."""
        for k in keys:
            self.xdo("key", "--clearmodifiers", k)
            self.idle(delay)

    def type(self, text, delay=0.15):
        """Types text as key presses (umlauts included)."""
        self.xdo("type", "--delay", "60", text)
        self.idle(delay)

    def click(self, x, y, button=1, double=False):
        """A click at window coordinates."""
        self.xdo("mousemove", "--window", self.window, str(x), str(y))
        self.idle(0.1)
        self.xdo("click", "--repeat", "2" if double else "1", str(button))
        self.idle(0.3)

    def wheel(self, x, y, down=True, turns=1):
        """Turns the wheel with the pointer at window coordinates (focus stays)."""
        self.xdo("mousemove", "--window", self.window, str(x), str(y))
        self.idle(0.1)
        for _ in range(turns):
            self.xdo("click", "5" if down else "4")
            self.idle(0.05)
        self.idle(0.2)

    def set_clipboard(self, text):
        """Puts text on the X clipboard as a spreadsheet's copy would (xclip keeps
        serving it until another program takes the clipboard or the X server ends)."""
        subprocess.run(["xclip", "-selection", "clipboard", "-i"], input=text.encode("utf-8"),
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       env={"DISPLAY": self.display, "PATH": os.environ["PATH"]}, timeout=30)
        # xclip serves from a process of its own: wait until it answers.
        end = time.time() + 10 * SLOW
        while time.time() < end:
            r = subprocess.run(["xclip", "-selection", "clipboard", "-o"], capture_output=True,
                               env={"DISPLAY": self.display, "PATH": os.environ["PATH"]}, timeout=30)
            if r.returncode == 0 and r.stdout == text.encode("utf-8"):
                return
            time.sleep(0.1)
        raise AssertionError("the X clipboard does not hold the text")

    def idle(self, most, quiet=0.12):
        """Waits until the program and the X server are idle, at most `most`
        seconds (times SLOW)."""
        pids = [p.pid for p in (self.proc, self.xvfb) if p is not None and p.poll() is None]
        if not pids:
            pause(most)
            return
        wait_idle(pids, most, quiet=quiet)

    def settle(self, seconds=0.5):
        """Waits until the program has done what the last keys asked (a view
        built, a file written): idle for a quarter second, at most `seconds`
        times SLOW."""
        self.idle(seconds, quiet=0.25)

    def screenshot(self, path, window=None):
        subprocess.run(["import", "-window", window or "root", path], check=True,
                       env={"DISPLAY": self.display, "PATH": os.environ["PATH"]})

    # --- file and end ------------------------------------------------------
    def save(self):
        """F2, then waits until the file on disk has changed or 10 s passed."""
        before = os.stat(self.datafile).st_mtime_ns if os.path.exists(self.datafile) else 0
        self.keys("F2")
        end = time.time() + 10 * SLOW
        while time.time() < end:
            if os.path.exists(self.datafile) and os.stat(self.datafile).st_mtime_ns != before:
                break
            time.sleep(0.1)
        self.idle(0.3)

    def quit(self, answer=None, timeout=30):
        """Datei > Beenden from the keyboard. A question about unsaved changes
        fails the test unless `answer` is a key to answer it with ("n" for
        Nein, "j" for Ja, "Escape"). Returns the program's exit code."""
        self.focus()
        self.keys("alt+d", "b")
        end = time.time() + timeout * SLOW
        while time.time() < end:
            if self.proc.poll() is not None:
                if self.proc.returncode != 0:
                    raise AssertionError(f"the program ended with exit code "
                                         f"{self.proc.returncode}:\n{self.output()}")
                return self.proc.returncode
            box = self.find_window(QUESTION_TITLE)
            if box:
                self.asked.append(QUESTION_TITLE)
                if answer is None:
                    raise AssertionError("quitting asked whether to save changes")
                self.focus(box)
                self.keys(answer)
            time.sleep(0.1)
        raise AssertionError(f"program still running {timeout}s after Beenden")


def copy_sample(folder, name="Beispiel.mym"):
    """A private copy of the sample data file; returns its path."""
    target = os.path.join(folder, name)
    shutil.copyfile(SAMPLE, target)
    return target


def run(test):
    """Runs test(workdir) in a temporary folder; exit code 0 or 1 with the reason."""
    work = tempfile.mkdtemp(prefix="gradelux-session-test-")
    try:
        test(work)
    except AssertionError as e:
        where = traceback.extract_tb(e.__traceback__)[-1]
        print(f"FAIL ({os.path.basename(where.filename)}:{where.lineno}): {e}", file=sys.stderr)
        sys.exit(1)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    print("OK")
