#!/usr/bin/env python3
"""The installed tree, as `cmake --install` lays it out under a private
prefix: program folder and links, icons, a menu entry that
desktop-file-validate accepts, and the ".mym" file type that the desktop's
own tools (update-mime-database, update-desktop-database, xdg-mime) resolve
to Gradelux in a private XDG tree.

Environment: GRADELUX_BUILD_DIR (an installed build), GRADELUX_CMAKE."""

import os
import shutil
import struct
import subprocess
import tempfile
import unittest

BUILD = os.environ.get("GRADELUX_BUILD_DIR", "")
CMAKE = os.environ.get("GRADELUX_CMAKE", "cmake")
MIME_TYPE = "application/x-gradelux"


def need(*tools):
    missing = [t for t in tools if shutil.which(t) is None]
    return unittest.skipIf(missing, "missing: " + " ".join(missing))


@unittest.skipUnless(BUILD, "GRADELUX_BUILD_DIR is needed")
class Installed(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.prefix = os.path.join(cls.tmp.name, "usr")
        subprocess.run([CMAKE, "--install", BUILD, "--prefix", cls.prefix], check=True,
                       capture_output=True)
        cls.share = os.path.join(cls.prefix, "share")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def path(self, *parts):
        return os.path.join(self.prefix, *parts)

    def test_program_folder_holds_program_tool_and_manual(self):
        folder = self.path("lib", "gradelux")
        for name in ("gradelux", "gradelux-tool"):
            with self.subTest(name=name):
                self.assertTrue(os.access(os.path.join(folder, name), os.X_OK))
                link = self.path("bin", name)
                self.assertTrue(os.path.islink(link))
                # Relative, so that the tree may move (staging, package).
                self.assertFalse(os.readlink(link).startswith("/"))
                self.assertEqual(os.path.realpath(link), os.path.realpath(os.path.join(folder, name)))
        with open(os.path.join(folder, "Gradelux6.pdf"), "rb") as f:
            self.assertEqual(f.read(5), b"%PDF-")

    def test_icons_in_every_size(self):
        icons = os.path.join(self.share, "icons", "hicolor")
        self.assertTrue(os.path.isfile(os.path.join(icons, "scalable", "apps", "gradelux.svg")))
        for size in (16, 22, 24, 32, 48, 64, 128, 256):
            with self.subTest(size=size):
                with open(os.path.join(icons, f"{size}x{size}", "apps", "gradelux.png"), "rb") as f:
                    header = f.read(24)
                self.assertEqual(header[:8], b"\x89PNG\r\n\x1a\n")
                self.assertEqual(struct.unpack(">II", header[16:24]), (size, size))

    @need("desktop-file-validate")
    def test_menu_entry_is_valid(self):
        entry = os.path.join(self.share, "applications", "gradelux.desktop")
        result = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        complaints = [l for l in (result.stdout + result.stderr).splitlines() if "hint:" not in l]
        self.assertEqual(result.returncode, 0, complaints)
        self.assertEqual(complaints, [])

    @need("update-mime-database", "update-desktop-database", "xdg-mime", "gio")
    def test_mym_files_open_with_gradelux(self):
        home = os.path.join(self.tmp.name, "home")
        env = dict(os.environ, HOME=home, XDG_DATA_HOME=os.path.join(home, "data"),
                   XDG_CONFIG_HOME=os.path.join(home, "config"), XDG_DATA_DIRS=self.share,
                   XDG_CONFIG_DIRS=os.path.join(home, "etc-xdg"),
                   # xdg-mime asks gio for a file's type in a GNOME session
                   XDG_CURRENT_DESKTOP="GNOME")
        env.pop("DISPLAY", None)
        env.pop("WAYLAND_DISPLAY", None)
        # What Debian's triggers run after the package is unpacked.
        subprocess.run(["update-mime-database", os.path.join(self.share, "mime")], env=env,
                       check=True, capture_output=True)
        subprocess.run(["update-desktop-database", os.path.join(self.share, "applications")],
                       env=env, check=True, capture_output=True)
        sample = os.path.join(self.tmp.name, "Klasse 7b.mym")
        with open(sample, "wb") as f:
            f.write(bytes(range(256)))  # enciphered data look like noise

        def query(*args):
            return subprocess.run(["xdg-mime", "query", *args], env=env, check=True,
                                  capture_output=True, text=True).stdout.strip()

        self.assertEqual(query("filetype", sample), MIME_TYPE)
        self.assertEqual(query("default", MIME_TYPE), "gradelux.desktop")


if __name__ == "__main__":
    unittest.main(verbosity=2)
