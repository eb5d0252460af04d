"""Printing and the Notenspiegel from the keyboard: F6 opens the Notenspiegel of the
focused subject, Strg+P in it and in the main window prints through the print dialog
(to a PDF file, as the session has no printer), Escape closes it; the file stays as it was."""
import glob
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(__file__))
import gradelux_session as gs


def printed_pdf(s, known, timeout=30):
    """Confirms the open print dialog with Return and returns the PDF it wrote (a file
    below the session's home or in the data file's folder, where the dialog starts, that
    is not in `known`)."""
    s.focus(s.wait_window("Drucken"))
    s.keys("Return")
    end = time.time() + timeout * gs.SLOW
    folders = (os.path.join(s.home, "**"), os.path.dirname(os.path.abspath(s.datafile)))
    while time.time() < end:
        new = [p for folder in folders
               for p in glob.glob(os.path.join(folder, "*.pdf"), recursive=True)
               if p not in known and os.path.getsize(p) > 0]
        if new:
            s.settle(1.0)  # written to its end
            return new[0]
        time.sleep(0.2)
    raise AssertionError("the print dialog wrote no PDF file")


def pdf_text(path):
    return subprocess.run(["pdftotext", "-layout", path, "-"], capture_output=True,
                          text=True, check=True).stdout


def test(work):
    os.chdir(work)
    path = gs.copy_sample(work)
    original = open(path, "rb").read()
    with gs.Session(path) as s:
        # Class 5a, page "Fächer-Matrix", its first subject (BIO), then F6.
        # Strg+Tab twice: the Fächer-Matrix; the first arrow key takes BIO.
        s.keys("F8", "Down", "ctrl+Tab", "ctrl+Tab", "Down", "Return", "F6")
        title = "Notenspiegel – Klasse 5a – Fach BIO – Zeugnisnote"
        spiegel = s.wait_window(title)
        s.focus(spiegel)
        s.keys("ctrl+p")
        first = printed_pdf(s, [])
        text = pdf_text(first)
        assert title in text, text[:500]
        assert "Zeugnisnote – BIO: 7 Kurse" in text, text[:800]
        s.focus(spiegel)
        s.keys("Escape")
        s.wait_gone(title)

        # Strg+P in the main window prints the course grid the keyboard is in.
        s.focus()
        s.keys("ctrl+p")
        second = printed_pdf(s, [first])
        text = pdf_text(second)
        assert "Klasse 5a – Fach BIO" in text, text[:500]
        assert "Seite 1 von" in text
        assert s.quit() == 0
        assert not s.asked
    assert open(path, "rb").read() == original, "printing changed the file"


gs.run(test)
