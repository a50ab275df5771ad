"""The command line's forms and exit codes, the log's first lines, the
service configuration and the single-instance guard of the Windows program."""

import os
import subprocess
import unittest

from wine_program import LOG_NAME, WINE_RUN, ProgramTest, product_folder, windows_path

WIZARD_GUARD = "EB73A3BC-D90F-4935-9FD9-62B371BF0A82"


class CommandLineTest(ProgramTest):
    def test_an_unknown_option_ends_with_one_and_says_nothing(self):
        for option in ("-nosuchoption", "/NoSuchOption", "/silent2"):
            with self.subTest(option=option):
                run = self.run_setup("-silent", option)
                self.assertEqual(run.exit_code, 1)
                self.assertEqual((run.out, run.err), ("", ""))

    def test_the_log_starts_with_the_build_and_the_command_line_as_written(self):
        self.run_setup("-silent", "-userpid", "12", r"C:\Users\u\My Disk")
        log = self.log()
        self.assertRegex(log[:24], r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} $")
        self.assertEqual(log[24:log.index("\n") + 1],
                         'NebrixDiskSetup (Version 2299) started: [-silent -userpid 12 "C:\\Users\\u\\My Disk"]\r\n')
        self.run_setup("/silent")
        both = self.log()
        separator = both.find("\r\n\r\n\r\n")
        self.assertNotEqual(separator, -1, "the second run follows an empty line pair")
        self.assertEqual(both[separator + 6 + 24:][:49], "NebrixDiskSetup (Version 2299) started: [/silent]")

    def test_each_run_kind_ends_with_its_exit_code(self):
        cases = [
            (["-silent"], 1, "no server answers: the silent setup fails"),
            ([], 1, "the wizard: the download fails"),
            (["-retranslate"], 1, "no installed client to restart"),
            (["-startdisk"], 1, "no installed client to start"),
            (["-sendreport", "r.zip"], 1, "the report was not sent"),
        ]
        for args, code, why in cases:
            with self.subTest(args=args, why=why):
                self.forget_product()
                run = self.run_setup(*args)
                self.assertEqual(run.exit_code, code)
                self.assertEqual(run.err, "")
                self.assertIn(" NebrixDiskSetup (Version 2299) started: [", self.log())

    def test_a_bad_service_configuration_stops_before_anything_runs(self):
        with open(self.path("bad.ini"), "w") as bad:
            bad.write("[servers]\ndist_test = https://x/\n")
        absent = windows_path(self.path("absent.ini"))
        cases = [
            (absent, f"NebrixDiskSetup: service configuration {absent} (NEBRIX_SERVICE_CONFIG) cannot be read: "
                     "No such file or directory\r\n"),
            (windows_path(self.path("bad.ini")),
             f"NebrixDiskSetup: service configuration {windows_path(self.path('bad.ini'))}: "
             "[servers] dist_production is missing\r\n"),
        ]
        # A C runtime's text stream: lines end with CR LF on Windows.
        for config, message in cases:
            with self.subTest(config=config):
                run = self.run_setup("-silent", env=dict(self.env, NEBRIX_SERVICE_CONFIG=config))
                self.assertEqual(run.exit_code, 1)
                self.assertEqual(run.err, message)
                self.assertFalse(os.path.exists(os.path.join(product_folder(), LOG_NAME)), "nothing else runs")

    def test_a_profile_folder_that_cannot_hold_a_log_stops_nothing(self):
        # A file where the program's folder belongs: no log and no activity
        # file, the run goes on, and the file stays as it was.
        os.makedirs(os.path.dirname(product_folder()), exist_ok=True)
        with open(product_folder(), "w") as blocker:
            blocker.write("not a folder")
        for args, code in ((["-silent"], 1), (["-nosendtelemetry", "-silent"], 1), (["-retranslate"], 1),
                           (["-nosuchoption"], 1), ([], 1)):
            with self.subTest(args=args):
                run = self.run_setup(*args)
                self.assertEqual((run.exit_code, run.err), (code, ""))
        with open(product_folder()) as blocker:
            self.assertEqual(blocker.read(), "not a folder")


class SingleInstanceTest(ProgramTest):
    def test_a_second_wizard_in_the_session_ends_with_two(self):
        holder = self.recorder_copy("holder.exe")
        # The recorder holds the guard's mutex (with its own session's id)
        # for a few seconds, and writes its line once it holds it.
        env = dict(self.env, NXRECORDER_MUTEX=WIZARD_GUARD, NXRECORDER_SLEEP_MS="5000")
        other = subprocess.Popen([WINE_RUN, holder], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(other.wait)
        self.addCleanup(other.kill)
        self.assertEqual(len(self.recorded(holder, wait=20)), 1, "the other wizard holds the guard")

        # Without a display (these tests have none) a wizard that gets past
        # the guard says that its window could not be made.
        no_window = "The setup wizard's window could not be created"
        self.assertEqual(self.run_setup().exit_code, 2)
        self.assertEqual(self.run_setup("-silent").exit_code, 1, "a silent setup does not take the guard")
        self.assertNotIn(no_window, self.log(), "the second wizard went no further")
        other.wait(timeout=30)
        self.assertEqual(self.run_setup().exit_code, 1, "once the other has ended, the wizard runs")
        self.assertIn(no_window, self.log())


if __name__ == "__main__":
    unittest.main()
