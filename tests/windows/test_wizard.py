"""The Windows wizard under Wine and Xvfb, driven from outside as a person
uses it (xdotool), against the test service; what the window shows is read
from the trace file the wizard writes (NEBRIX_UI_TRACE)."""

import os
import shutil
import subprocess
import time
import unittest

from test_silent_setup import PACKAGE, SetupServiceTest
from wine_program import LOG_NAME, SETUP_EXE, WINE_RUN, can_make_namespaces, trusting, windows_path

SLOW = [{"path": f"/share/dist/{PACKAGE}", "chunk": 4096, "chunk_delay_ms": 60}]
CLOSE_QUESTION = "Are you sure you want to quit the Nebrix.Disk installation wizard?"

# The share of white and of black pixels inside a box of a screenshot
# (Debian's Python has PIL, scripts/install-deps installs it).
SHARES = """
import json, sys
from PIL import Image
image = Image.open(sys.argv[1]).convert("RGB")
box = json.loads(sys.argv[2]) or image.point(lambda v: 255 if v > 0 else 0).convert("L").getbbox()
pixels = list(image.crop(box).getdata())
print(json.dumps({"box": box, "white": pixels.count((255, 255, 255)) / len(pixels),
                  "black": pixels.count((0, 0, 0)) / len(pixels)}))
"""


def free_display():
    """A display number no living X server holds (Xvfb takes over the lock of
    a server that is gone)."""
    for number in range(140, 200):
        try:
            with open(f"/tmp/.X{number}-lock") as lock:
                os.kill(int(lock.read().strip()), 0)
        except (FileNotFoundError, ValueError, ProcessLookupError):
            return f":{number}"
        except OSError:
            pass
    raise RuntimeError("no free display")


class WizardDriver(SetupServiceTest):
    """The wizard on a display of its own (Xvfb), started against the test
    service and driven with xdotool; no tests of its own."""

    def setUp(self):
        super().setUp()
        self.display = free_display()
        self.xvfb = subprocess.Popen(["Xvfb", self.display, "-screen", "0", "1280x800x24", "-nolisten", "tcp"],
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(self.stop_display)
        deadline = time.monotonic() + 10
        while not self.display_ready():
            self.assertLess(time.monotonic(), deadline, "Xvfb did not start")
            time.sleep(0.05)
        # Wine's desktop process belongs to the display its server started
        # with: a server of this display, ended again afterwards.
        subprocess.run([WINE_RUN, "--stop"])
        self.trace = self.path("trace.txt")

    def display_ready(self):
        """The lock is the new server's and its socket is there."""
        try:
            with open(f"/tmp/.X{self.display[1:]}-lock") as lock:
                ours = lock.read().strip() == str(self.xvfb.pid)
        except OSError:
            return False
        return ours and os.path.exists(f"/tmp/.X11-unix/X{self.display[1:]}")

    def stop_display(self):
        subprocess.run([WINE_RUN, "--stop"])
        self.xvfb.terminate()  # so that it removes its lock and socket
        self.xvfb.wait()

    def start_wizard(self, *args, program=SETUP_EXE):
        env = dict(self.env, DISPLAY=self.display, NEBRIX_UI_TRACE=self.trace)
        self.wizard = subprocess.Popen(trusting(self.bundle, [WINE_RUN, program, *args]), env=env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(self.wizard.kill)

    def lines(self):
        try:
            with open(self.trace, encoding="utf-8") as trace:
                return [line.rstrip("\n").split(" ", 2)[1:] for line in trace if line.strip()]
        except FileNotFoundError:
            return []

    def wait_for(self, what, text=None, timeout=60):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            for line in self.lines():
                if line[0] == what and (text is None or (len(line) > 1 and line[1] == text)):
                    return line
            time.sleep(0.1)
        self.fail(f"no '{what} {text or ''}' in the trace: {self.lines()}")

    def wait_for_download(self, at_least=10, timeout=60):
        """Until the percentage shown reaches AT_LEAST."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if any(line[0] == "percentage" and len(line) > 1 and int(line[1].rstrip("%")) >= at_least
                   for line in self.lines()):
                return
            time.sleep(0.1)
        self.fail(f"the download did not reach {at_least}%: {self.lines()}")

    def press(self, key):
        # X focus follows the pointer: over the screen's centre first, where
        # the wizard and its questions sit.
        xdotool = ["xdotool"]
        env = dict(os.environ, DISPLAY=self.display)
        subprocess.run(xdotool + ["mousemove", "640", "400"], env=env, check=True)
        time.sleep(0.3)
        subprocess.run(xdotool + ["key", key], env=env, check=True)

    def screen_shares(self, box=None):
        """White and black shares of the screen inside BOX (by default the
        part that is drawn on: Xvfb's root is black)."""
        import json
        shot = self.path("screen.png")
        subprocess.run(["scrot", "-o", shot], env=dict(os.environ, DISPLAY=self.display), check=True)
        out = subprocess.run(["/usr/bin/python3", "-c", SHARES, shot, json.dumps(box)], check=True,
                             capture_output=True, text=True).stdout
        return json.loads(out)

    def recolour(self):
        """High contrast switched on, or off again, inside the wizard."""
        subprocess.run([WINE_RUN, os.environ["NXRECOLOUR_EXE"]], env=dict(os.environ, DISPLAY=self.display),
                       check=True, timeout=60)

    def answer_close_question(self, key, answer):
        """Escape, the question 1040, and KEY answering it."""
        self.press("Escape")
        self.wait_for("message", CLOSE_QUESTION)
        self.press(key)
        self.wait_for("answer", answer)

    def earlier_clients(self):
        """Both earlier generations installed, signed in to different accounts."""
        from wine_program import local_app_data, reg_add
        client2 = self.path("v2", "client.exe")
        os.makedirs(self.path("v2"))
        shutil.copyfile(os.environ["NXCLIENT2_EXE"], client2)
        for name in ("v1-installer", "v2-installer"):
            with open(self.path(name), "w") as out:
                out.write("x")
        on_display = dict(os.environ, DISPLAY=self.display)
        values = [
            (r"HKCU\Software\Nebrix\Nebrix.Disk.Installer3", "InstallerPath", windows_path(self.path("v1-installer"))),
            (r"HKCU\Software\Nebrix\Nebrix.Disk.Installer3", "UninstallCommand", "uninstall"),
            (r"HKCU\Software\Nebrix\Nebrix.Disk.2", "SyncManPath", windows_path(client2)),
            (r"HKCU\Software\Nebrix\Nebrix.Disk.2.Installer3", "InstallerPath", windows_path(self.path("v2-installer"))),
            (r"HKCU\Software\Nebrix\Nebrix.Disk.2.Installer3", "UninstallCommand", "uninstall"),
        ]
        for key, name, data in values:
            subprocess.run([WINE_RUN, "reg", "add", key, "/v", name, "/t", "REG_SZ", "/d", data, "/f", "/reg:64"],
                           check=True, capture_output=True, env=on_display)
        local = os.path.join(local_app_data(), "Nebrix")
        os.makedirs(os.path.join(local, "Nebrix.Disk"), exist_ok=True)
        os.makedirs(os.path.join(local, "Nebrix.Disk.2"), exist_ok=True)
        with open(os.path.join(local, "Nebrix.Disk", "config.xml"), "w") as out:
            out.write("<Nebrix.Disk><User><Uid>alice</Uid></User></Nebrix.Disk>")
        with open(os.path.join(local, "Nebrix.Disk.2", "settings.xml"), "w") as out:
            out.write("<NebrixUploaderSettings><User><LastUserID>bob</LastUserID></User></NebrixUploaderSettings>")

    def open_partner_page(self, opened):
        """The partner page (Russian: offers are made in every language but
        English). Wine's shell opens addresses with the Unix programs its
        registry names: here a script that records them in OPENED."""
        browser = self.path("browser.sh")
        with open(browser, "w") as script:
            script.write(f"#!/bin/sh\necho \"$@\" >> {opened}\n")
        os.chmod(browser, 0o755)
        # (With the display: the first program starts Wine's server, whose
        # desktop must belong to it.)
        on_display = dict(os.environ, DISPLAY=self.display)
        subprocess.run([WINE_RUN, "reg", "add", r"HKCU\Software\Wine\WineBrowser", "/v", "Browsers", "/t", "REG_SZ",
                        "/d", browser, "/f"], check=True, capture_output=True, env=on_display)
        self.addCleanup(subprocess.run, [WINE_RUN, "reg", "delete", r"HKCU\Software\Wine\WineBrowser", "/v",
                                         "Browsers", "/f"], capture_output=True)
        self.env["LC_ALL"] = "ru_RU.UTF-8"
        service = self.serve(config="BrowserManagerRatio=100")
        self.start_wizard()
        self.wait_for("partner-page", timeout=120)
        return service

    def finish(self):
        self.assertEqual(self.wizard.wait(timeout=120), int(self.wait_for("closed")[1]))
        return self.wizard.returncode


@unittest.skipUnless(can_make_namespaces() and shutil.which("Xvfb") and shutil.which("xdotool"),
                     "needs root (unshare -m), Xvfb and xdotool")
class WizardTest(WizardDriver):
    def test_the_wizard_sets_up_and_closes_by_itself(self):
        self.serve(rules=SLOW)
        self.start_wizard()
        self.wait_for("painted")
        self.wait_for("slide")
        self.wait_for("percentage", "100%", timeout=90)
        self.assertEqual(self.finish(), 0)
        states = [line[1] for line in self.lines() if line[0] == "state"]
        self.assertEqual(states[-3:], ["3", "4", "5"])
        self.assertEqual(len(self.read(self.client + ".installer")), 1)

    def test_high_contrast_switched_on_and_off_while_it_runs_recolours_the_page(self):
        self.serve(rules=SLOW)
        self.start_wizard()
        self.wait_for("painted")
        self.wait_for_download(at_least=1)
        time.sleep(0.5)
        normal = self.screen_shares()
        self.recolour()
        self.wait_for("colours", "high-contrast")
        time.sleep(1)
        high = self.screen_shares(normal["box"])
        # The logo's dark wordmark stays on a light plate.
        import json
        tree = json.loads(subprocess.run([WINE_RUN, os.environ["NXACCESS_EXE"], "tree"], check=True,
                                         capture_output=True, env=dict(os.environ, DISPLAY=self.display),
                                         timeout=60).stdout)
        logo = next(w["rect"] for w in tree if w["answer"] and w["answer"].get("role") == 40)
        plate = self.screen_shares(logo)
        self.recolour()
        self.wait_for("colours", "normal")
        time.sleep(1)
        again = self.screen_shares(normal["box"])
        self.assertGreater(normal["white"], 0.4)
        self.assertLess(high["white"], normal["white"] / 2, "the white page is gone")
        self.assertGreater(high["black"], 0.3, "the page is black")
        self.assertGreater(plate["white"], 0.5, "the logo's plate is white")
        self.assertGreater(again["white"], 0.4)
        self.assertEqual(self.finish(), 0)

    def test_escape_asks_and_no_keeps_the_setup_running(self):
        self.serve(rules=SLOW)
        self.start_wizard()
        self.wait_for_download()
        self.answer_close_question("n", "no")
        self.assertEqual(self.finish(), 0)
        self.assertEqual(len(self.read(self.client + ".installer")), 1)

    def test_escape_and_yes_end_the_setup(self):
        service = self.serve(rules=SLOW)
        self.start_wizard()
        self.wait_for_download()
        self.answer_close_question("y", "yes")
        self.assertEqual(self.finish(), 1)
        self.assertEqual(self.read(self.client + ".installer"), [], "no installer ran")
        click = [r["path"] for r in service.requests() if r["role"] == "click"]
        self.assertTrue(any("/28260=1/" in path for path in click), click)

    def test_the_partner_page_hands_the_choice_to_the_partner_installer(self):
        # Offers are made in every language but English.
        self.env["LC_ALL"] = "ru_RU.UTF-8"
        self.serve(rules=SLOW, config="BrowserManagerRatio=100")
        self.env["NXRECORDER_PARTNER"] = windows_path(self.path("client", "partner.exe"))
        self.start_wizard()
        self.assertEqual(self.wait_for("partner-page", timeout=120)[1], "1000,1001,1002",
                         "ratio 100: the browser manager too")
        self.assertEqual(len(self.read(self.client + ".installer")), 1, "the installer ran before the offer")
        box = self.wait_for("box")[1].split()
        self.assertEqual(box[0], "1000")
        env = dict(os.environ, DISPLAY=self.display)
        subprocess.run(["xdotool", "mousemove", box[1], box[2]], env=env, check=True)
        time.sleep(0.3)
        subprocess.run(["xdotool", "click", "1"], env=env, check=True)
        self.wait_for("hint")
        self.press("Return")  # Finish is the default button
        self.assertEqual(self.wait_for("finish")[1], "19", "search and home page (3) and the browser manager (16)")
        self.assertEqual(self.finish(), 0)
        partner = self.read(self.client + ".installer")[1]
        self.assertTrue(partner.endswith(' --partner disk-browser-b --distr /passive /msicl "NXBROWSER=n ILIGHT=1 '
                                         'NXHOMEPAGE=y NXQSEARCH=y NXBM=y"'), partner)

    def test_a_link_of_the_partner_page_opens_once(self):
        opened = self.path("opened.txt")
        service = self.open_partner_page(opened)
        link = self.wait_for("link-at")[1].split(" ", 2)
        env = dict(os.environ, DISPLAY=self.display)
        subprocess.run(["xdotool", "mousemove", link[0], link[1]], env=env, check=True)
        time.sleep(0.3)
        subprocess.run(["xdotool", "click", "--repeat", "2", "--delay", "80", "1"], env=env, check=True)
        self.wait_for("link", link[2])
        time.sleep(3)
        with open(opened) as pages:
            lines = pages.read().splitlines()
        self.assertEqual(len(lines), 1, "a double click opens the link once")
        # A link with a path goes through the click counter; a bare address
        # is opened as it is.
        if " " in link[2]:
            self.assertTrue(lines[0].startswith(f"https://localhost:{service.ports['click']}/redir/dtype=stred/"),
                            lines)
        else:
            self.assertEqual(lines[0], link[2])

    def test_the_migration_question_comes_before_the_wizard(self):
        self.earlier_clients()
        service = self.serve()
        # Escape answers Cancel: no wizard, exit 0, and the server is asked nothing.
        self.start_wizard()
        self.assertTrue(self.wait_for("task-dialog")[1].startswith("The new Nebrix.Disk will replace both versions"))
        self.assertEqual(service.requests(), [], "nothing reaches the service before the answer")
        self.press("Escape")
        self.assertEqual(self.wizard.wait(timeout=30), 0)
        self.assertEqual(self.wait_for("task-dialog-result")[1], "2")
        self.assertNotIn("wizard", [line[0] for line in self.lines()])
        requests = service.requests()
        self.assertEqual([r for r in requests if r["role"] == "dist"], [], "no download")
        # The question was asked (28880) and declined (28882).
        self.assertTrue(any("/28880=1/" in r["path"] and "/28882=1/" in r["path"] for r in requests), requests)
        self.assertIn("Asking for migration confirmation...\r\n", self.log())
        self.assertIn("Migration canceled\r\n", self.log())
        # Continue shows the wizard.
        os.remove(self.trace)
        self.start_wizard()
        self.wait_for("task-dialog")
        self.wait_for("task-button")
        continue_button = next(line for line in self.lines() if line[0] == "task-button" and line[1].startswith("11 "))
        x, y = continue_button[1].split()[1:3]
        env = dict(os.environ, DISPLAY=self.display)
        subprocess.run(["xdotool", "mousemove", x, y], env=env, check=True)
        time.sleep(0.3)
        subprocess.run(["xdotool", "click", "1"], env=env, check=True)
        self.assertEqual(self.wait_for("task-dialog-result")[1], "11")
        self.wait_for("wizard")
        self.assertEqual(self.finish(), 0)

    def test_a_download_that_fails_during_the_close_question_ends_as_a_failure(self):
        # Four quick refusals (the quick try and three attempts), then the
        # last attempt answers late, while the question is open.
        for answer in ("n", "y"):
            with self.subTest(answer=answer):
                if os.path.exists(self.trace):
                    os.remove(self.trace)
                service = self.serve(rules=[
                    {"path": f"/share/dist/{PACKAGE}", "status": 404, "times": 4},
                    {"path": f"/share/dist/{PACKAGE}", "status": 404, "delay_ms": 3000},
                ])
                self.start_wizard()
                self.wait_for("painted")
                deadline = time.monotonic() + 60
                while len([r for r in service.requests() if PACKAGE in r["path"]]) < 5:
                    self.assertLess(time.monotonic(), deadline, "the last attempt is under way")
                    time.sleep(0.05)
                last_attempt = time.monotonic()
                self.press("Escape")
                self.wait_for("message", CLOSE_QUESTION)
                time.sleep(max(0.0, last_attempt + 4 - time.monotonic()))  # its 404 has come
                self.press(answer)
                self.wait_for("answer")
                self.wait_for("message", "Unable to download Nebrix.Disk.")  # then the failure is shown
                self.press("Return")
                self.assertEqual(self.finish(), 1)
                click = [r["path"] for r in service.requests() if r["role"] == "click"]
                self.assertTrue(any("/28362=1/" in path for path in click), click)
                dumps = [name for name in os.listdir(os.path.dirname(self.activity_file())) if name.endswith(".dmp")]
                self.assertEqual(dumps, [], "no crash")

    def test_an_older_windows_is_told_that_it_is_not_supported(self):
        # Vista (6.0) and Windows 8 (6.2) still load the program, but verify
        # no SHA-256 code signatures or speak no TLS 1.2 through WinHTTP.
        key = r"HKCU\Software\Wine\AppDefaults\NebrixDiskSetup.exe"
        on_display = dict(os.environ, DISPLAY=self.display)
        self.addCleanup(subprocess.run, [WINE_RUN, "reg", "delete", key, "/f"], capture_output=True, env=on_display)
        for version in ("vista", "win8"):
            with self.subTest(version=version):
                subprocess.run([WINE_RUN, "reg", "add", key, "/v", "Version", "/t", "REG_SZ", "/d", version, "/f"],
                               check=True, capture_output=True, env=on_display)
                self.start_wizard()
                found = subprocess.run(["xdotool", "search", "--sync", "--name",
                                        "^An error occurred while installing Nebrix.Disk$"],
                                       env=on_display, capture_output=True, text=True, timeout=60)
                self.assertEqual(found.returncode, 0, "the message box 1260 with its caption 1120")
                self.press("Return")
                self.assertEqual(self.wizard.wait(timeout=30), 1)
                self.assertFalse(os.path.exists(self.activity_file().replace("events_setup.dat", LOG_NAME)),
                                 "nothing is logged")
                self.assertEqual(self.lines(), [], "no wizard")

    def test_a_failed_download_shows_its_message(self):
        self.serve(rules=[{"path": f"/share/dist/{PACKAGE}", "status": 404, "body": "no"}])
        self.start_wizard()
        self.wait_for("message", "Unable to download Nebrix.Disk.", timeout=120)
        self.press("Return")
        self.assertEqual(self.finish(), 1)


if __name__ == "__main__":
    unittest.main()
