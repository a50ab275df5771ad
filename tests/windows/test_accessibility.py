"""The Windows wizard read as a screen reader reads it, under Wine and Xvfb:
nxaccess (tests/support/access_probe_win.cpp) reads every window's text and
the wizard's own answer to WM_GETOBJECT from another process, and xdotool
presses the keys a keyboard user presses. Which parts must be named, and
with which role, is the table shared with the Linux test
(tests/support/accessible_parts.py).

Where Wine differs from Windows: Wine 8's AccessibleObjectFromWindow finds
no object for the system's own STATIC and BUTTON windows (E_NOINTERFACE;
Windows gives them its standard objects), so the check boxes and buttons
are read from their window texts and styles, as a reader falls back to;
the wizard's own answers reach the probe as they would on Windows."""

import json
import os
import subprocess
import sys
import time
import unittest

from test_silent_setup import PACKAGE
from test_wizard import SLOW, WizardDriver, can_make_namespaces, shutil
from wine_program import WINE_RUN

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import accessible_parts  # noqa: E402

ROLES = {18: "dialog", 41: "static text", 30: "link", 44: "check box", 43: "push button", 48: "progress bar",
         40: "picture"}
STATE_FOCUSED = 0x4
E_NOINTERFACE = -2147467262


def role_of(window):
    """The table's role of a window: its own answer's, or, for the system's
    controls, what their class and style make them."""
    answer = window["answer"]
    if answer and "role" in answer:
        return ROLES.get(answer["role"])
    kind = window["style"] & 0xF
    if window["class"].upper() == "BUTTON":
        return "check box" if kind in (2, 3) else "button" if kind in (0, 1) else None
    return "static text" if window["class"].upper() == "STATIC" else None


def read(windows):
    """The probe's windows as the table's parts, in reading order."""
    found = []
    for window in windows:
        if not window.get("visible"):
            continue
        answer = window["answer"] or {}
        role = role_of(window)
        role = "button" if role == "push button" else role
        parts = [{"role": ROLES.get(p["role"]), "name": p["name"], "value": p["value"],
                  "focused": bool(p["state"] & STATE_FOCUSED)} for p in answer.get("parts", [])]
        found.append({"role": role, "name": answer.get("name", window["text"]) if answer else window["text"],
                      "value": answer.get("value", ""), "parts": parts, "focus": window["focus"],
                      "class": window["class"]})
    return found


@unittest.skipUnless(can_make_namespaces() and shutil.which("Xvfb") and shutil.which("xdotool"),
                     "needs root (unshare -m), Xvfb and xdotool")
class AccessibilityTest(WizardDriver):
    def probe(self, *args):
        out = subprocess.run([WINE_RUN, os.environ["NXACCESS_EXE"], *args], check=True, capture_output=True,
                             env=dict(os.environ, DISPLAY=self.display), timeout=60).stdout
        return json.loads(out)

    def assert_readable(self, page, language, found):
        missing = accessible_parts.problems(page, language, found)
        self.assertEqual(missing, [], "a reader hears:\n" + accessible_parts.overview(found))
        return found

    def focused(self):
        """What has the keyboard focus: a window's name, or a link's in a text."""
        for part in read(self.probe("tree")):
            if part["focus"]:
                inner = [p for p in part["parts"] if p["focused"]]
                return ("link", inner[0]["name"]) if inner else (part["role"], part["name"])
        return None

    def test_the_progress_page_names_every_part_and_the_bar_says_how_far(self):
        self.serve(rules=SLOW)
        self.start_wizard()
        self.wait_for_download(at_least=5)
        windows = self.probe("tree")
        found = self.assert_readable("progress", "en", read(windows))
        bar = next(part for part in found if part["role"] == "progress bar")
        label = next(part for part in found if part["role"] == "static text" and part["name"].endswith("%"))
        # (Read a moment apart, while the download runs on.)
        self.assertLessEqual(abs(int(bar["value"].rstrip("%")) - int(label["name"].rstrip("%"))), 1,
                             "the bar says what the label shows")
        # The wizard's own windows answer for themselves, so Wine's lookup
        # finds them as Windows would.
        for window in windows:
            if window["class"] == "NebrixWindow":
                self.assertEqual(window["accessible_object_from_window"], 0, window)
        # Ended here (before the wizard restarts itself through the shell's
        # automation, which Wine's COM has been seen to stall on after a
        # reader's visit, see the note).
        self.answer_close_question("y", "yes")
        self.assertEqual(self.finish(), 1)

    def test_the_keyboard_reaches_every_box_and_link_and_opens_a_link_once(self):
        opened = self.path("opened.txt")
        self.open_partner_page(opened)
        found = self.assert_readable("partner", "ru", read(self.probe("tree")))
        texts = accessible_parts.strings("ru")
        links = [part["name"] for part in found if part["parts"] for part in part["parts"]]
        boxes = [part["name"] for part in found if part["role"] == "check box"]
        finish = ("button", texts[1080])
        self.assertEqual(self.focused(), finish, "Finish has the focus first")
        # Tab walks boxes, links and Finish in reading order, and round again.
        walk = []
        for _ in range(len(boxes) + len(links) + 1):
            self.press("Tab")
            time.sleep(0.3)
            walk.append(self.focused())
        self.assertEqual(walk, [("check box", box) for box in boxes] + [("link", link) for link in links] + [finish])
        # Shift+Tab back onto the last link; Enter opens it once, as a
        # click does (an address without a path is opened as it is).
        self.press("shift+Tab")
        time.sleep(0.3)
        self.assertEqual(self.focused(), ("link", links[-1]))
        self.press("Return")
        address = self.wait_for("link")[1]
        time.sleep(3)
        with open(opened) as pages:
            lines = pages.read().splitlines()
        self.assertEqual(lines, [address])
        self.assertIn("desktop_software_agreement", address)
        # Space opens the focused link too; Enter on Finish ends the page.
        self.press("shift+Tab")
        time.sleep(0.3)
        self.press("space")
        self.wait_until(lambda: len(self.links_opened()) == 2)
        self.assertIn("browser_agreement", self.links_opened()[1])
        self.press("Tab")
        self.press("Tab")
        time.sleep(0.3)
        self.assertEqual(self.focused(), finish)
        self.press("Return")
        self.wait_for("finish")
        self.assertEqual(self.finish(), 0)
        self.assertEqual(len(self.links_opened()), 2)

    def test_the_migration_question_is_read_whole_and_offers_continue_then_cancel(self):
        self.earlier_clients()
        self.serve()
        self.start_wizard()
        self.wait_for("task-dialog")
        question = next(window for window in self.probe("windows") if window["class"] == "NebrixDiskSetupQuestion")
        found = [{"role": "dialog", "name": question["text"]}] + read(question["children"])
        self.assert_readable("migration", "en", found)
        texts = accessible_parts.strings("en")
        buttons = sorted((child["rect"][0], child["text"]) for child in question["children"]
                         if child["class"].upper() == "BUTTON")
        self.assertEqual([text for _, text in buttons], [texts[1701], texts[1700]], "as on Linux")
        self.assertEqual([child["text"] for child in question["children"] if child["focus"]], [texts[1700]],
                         "Cancel is the default")
        self.press("Escape")
        self.assertEqual(self.wizard.wait(timeout=30), 0)

    def test_a_message_box_belongs_to_the_wizard_while_another_program_is_active(self):
        # The download fails after a while, when the user has gone to
        # another program.
        self.serve(rules=[{"path": f"/share/dist/{PACKAGE}", "status": 404, "body": "no", "delay_ms": 1500}])
        self.start_wizard()
        self.wait_for("painted")
        on_display = dict(os.environ, DISPLAY=self.display)
        other = subprocess.Popen([WINE_RUN, "notepad"], env=on_display, stdout=subprocess.DEVNULL,
                                 stderr=subprocess.DEVNULL)
        self.addCleanup(other.kill)
        window = subprocess.run(["xdotool", "search", "--sync", "--name", "Notepad"], env=on_display,
                                capture_output=True, text=True, timeout=60).stdout.split()[0]
        subprocess.run(["xdotool", "windowmove", window, "0", "0", "mousemove", "--window", window, "60", "60",
                        "click", "1"], env=on_display, check=True)
        self.wait_for("message", "Unable to download Nebrix.Disk.", timeout=120)
        time.sleep(1)
        boxes = [w for w in self.probe("windows") if w["class"] == "#32770"]
        self.assertEqual([(box["owner_class"], box["owner"]) for box in boxes],
                         [("NebrixWindow", accessible_parts.strings("en")[1140])])
        self.press("Return")
        self.assertEqual(self.finish(), 1)

    def test_a_change_of_resolution_lays_the_wizard_out_as_it_opens_there(self):
        # Windows sends WM_DPICHANGED when the window moves to a monitor of
        # other scaling (Wine never does): the progress page, then the
        # partner page with the user's choice, as a wizard started there.
        self.env["LC_ALL"] = "ru_RU.UTF-8"
        laid_out = {}
        for dpi in ("144", None):
            with self.subTest(dpi=dpi):
                if os.path.exists(self.trace):
                    os.remove(self.trace)
                self.env.pop("NEBRIX_DPI", None)
                if dpi:
                    self.env["NEBRIX_DPI"] = dpi
                self.serve(rules=SLOW, config="BrowserManagerRatio=100")
                self.start_wizard()
                self.wait_for("painted")
                # The progress page's size as laid out (the probe reads the
                # windows only once the page has changed: a reader's objects
                # held while the wizard restarts itself through the shell's
                # automation have stalled Wine's COM, see the note).
                if dpi:
                    progress = self.wait_for("page")[1]
                else:
                    self.probe("dpi", "144")
                    progress = self.wait_for("dpi")[1].split()[1]
                self.wait_for("partner-page", timeout=120)
                box = self.wait_for("box")[1].split()
                subprocess.run(["xdotool", "mousemove", box[1], box[2], "sleep", "0.3", "click", "1"],
                               env=dict(os.environ, DISPLAY=self.display), check=True)
                self.wait_for("hint")
                if not dpi:
                    self.probe("dpi", "96")
                    self.probe("dpi", "144")
                tree = self.probe("tree")
                partner = [(w["class"], w["text"], w["checked"], w["rect"][2] - w["rect"][0],
                            w["rect"][3] - w["rect"][1]) for w in tree[1:]]
                laid_out[dpi] = (progress, partner)
                self.assertEqual([w["checked"] for w in tree if w["class"] == "Button"][:3], [False, True, True],
                                 "the user's choice is kept")
                self.press("Return")
                self.wait_for("finish")
                self.assertEqual(self.finish(), 0)
        self.assertEqual(laid_out[None][0], laid_out["144"][0], "the progress page")
        self.assertEqual(laid_out[None][1], laid_out["144"][1], "the partner page")

    def links_opened(self):
        return [line[1] for line in self.lines() if line[0] == "link"]

    def wait_until(self, condition, timeout=30):
        deadline = time.monotonic() + timeout
        while not condition():
            self.assertLess(time.monotonic(), deadline, self.lines())
            time.sleep(0.1)


if __name__ == "__main__":
    unittest.main()
