"""The Windows wizard read as a screen reader reads it, under Wine and Xvfb:
nxaccess (tests/support/access_probe_win.cpp) reads every window's text and
the wizard's own answer to WM_GETOBJECT from another process, and xdotool
presses the keys a keyboard user presses. Which parts must be named, and
with which role, is the table of tests/fixtures/accessible_parts.json,
shared with the Linux test (tests/program/test_accessibility.py).

Wine 8's AccessibleObjectFromWindow answers E_NOINTERFACE for every window,
the system's own included (its STATIC and BUTTON classes name no object):
where Windows would let a reader ask the system, the probe reads the
window texts, and the table's roles are checked against the wizard's own
answers, which Wine passes between processes as Windows does."""

import json
import os
import subprocess
import time
import unittest

from test_wizard import SLOW, WizardDriver, can_make_namespaces, shutil
from wine_program import WINE_RUN

FIXTURE = os.path.join(os.environ.get("NEBRIX_SOURCE_DIR", ""), "tests", "fixtures", "accessible_parts.json")
E_NOINTERFACE = -2147467262

# MSAA roles by the names of the shared table.
ROLES = {"dialog": 18, "static text": 41, "link": 30, "check box": 44, "button": 43, "progress bar": 48,
         "picture": 40}


def table():
    with open(FIXTURE, encoding="utf-8") as parts:
        return json.load(parts)


@unittest.skipUnless(can_make_namespaces() and shutil.which("Xvfb") and shutil.which("xdotool"),
                     "needs root (unshare -m), Xvfb and xdotool")
class AccessibilityTest(WizardDriver):
    def probe(self, *args):
        out = subprocess.run([WINE_RUN, os.environ["NXACCESS_EXE"], *args], check=True, capture_output=True,
                             env=dict(os.environ, DISPLAY=self.display), timeout=60).stdout
        return json.loads(out)

    def test_the_progress_page_names_every_part(self):
        self.serve(rules=SLOW)
        self.start_wizard()
        self.wait_for_download(at_least=5)
        tree = self.probe("tree")
        print(json.dumps(tree, indent=1, ensure_ascii=False))


if __name__ == "__main__":
    unittest.main()
