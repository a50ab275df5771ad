"""The Windows program's diagnostics under Wine: the full-memory minidumps
of every kind of failure, read back (tests/windows/minidump.py) and mapped
to the function that failed with the cross toolchain's addr2line; the log
line and the report question after a crash; and the error report, packed
into a zip and PUT to the log collection of the test service."""

import glob
import os
import re
import shutil
import subprocess
import time
import unittest
import zipfile

from minidump import Minidump
from pe_file import PeFile
from test_silent_setup import PACKAGE, SetupServiceTest
from wine_program import (SETUP_EXE, WINE_RUN, ProgramTest, Service, can_make_namespaces, product_folder,
                          service_ini, trusting)

BUILD = os.environ["NEBRIX_WINDOWS_BUILD"]
NXCRASH = os.path.join(BUILD, "nxcrash.exe")
ACCESS_VIOLATION = 0xC0000005
ADDR2LINE = {"x86": "i686-w64-mingw32-addr2line", "x64": "x86_64-w64-mingw32-addr2line"}


def functions(program, addresses, debug_file=None):
    """The names of the functions of PROGRAM at ADDRESSES, from its own
    debugging information or from DEBUG_FILE."""
    tool = shutil.which(ADDR2LINE[PeFile(program).machine])
    out = subprocess.run([tool, "-f", "-C", "-e", debug_file or program, *map(hex, addresses)],
                         capture_output=True, text=True, check=True).stdout.splitlines()
    return out[::2]


def return_addresses(dump, context, base, size):
    """The words on the failing thread's stack that point into the module at
    BASE, each as the address of the call it returns from (one byte back: a
    call to a function that never returns may be a function's last
    instruction, and its return address the next function's first byte)."""
    return [word - 1 for word in dump.stack_words(context) if base < word <= base + size]


class CrashTest(ProgramTest):
    def crash(self, program, *args):
        done = subprocess.run([WINE_RUN, program, *args], capture_output=True, env=self.env, timeout=300)
        self.assertNotEqual(done.returncode, 0, "the process ends as failed")
        return sorted(name for name in os.listdir(product_folder()) if ".dmp" in name)

    def read_dump(self, name, program):
        """The dump, its exception, and the functions of PROGRAM on the
        failing thread's stack."""
        dump = Minidump(os.path.join(product_folder(), name))
        thread, code, address, context = dump.exception()
        self.assertIn(thread, dump.threads())
        image = os.path.basename(program).lower()
        modules = [m for m in dump.modules() if m[0].lower().endswith("\\" + image)]
        self.assertEqual(len(modules), 1, dump.modules())
        _, base, size = modules[0]
        return code, address, functions(program, return_addresses(dump, context, base, size))

    def test_every_kind_of_failure_leaves_a_dump_the_log_line_and_the_question(self):
        cases = [
            # mode, the function that failed, its faulting address is its own
            ("worker-null-write", "WriteThroughNull", True),
            ("abort", "CallAbort", False),
            ("uncaught-exception", "ThrowUncaught", False),
            ("pure-virtual-call", "CallPure", False),
        ]
        for mode, failed, own_address in cases:
            with self.subTest(mode=mode):
                self.forget_product()
                dumps = self.crash(NXCRASH, mode)
                self.assertEqual(len(dumps), 1, dumps)
                self.assertRegex(dumps[0], r"^nxcrash\.exe-2299-\d+\.dmp$")
                code, address, stack = self.read_dump(dumps[0], NXCRASH)
                self.assertEqual(code, ACCESS_VIOLATION)
                if own_address:
                    self.assertEqual(functions(NXCRASH, [address]), [failed])
                else:
                    self.assertIn(failed, stack)
                log = self.log()
                self.assertIn("OnExecuteHandler(): unhandled exception\r\n", log)
                self.assertIn("AskForReport: code = 2\r\n", log)

    def test_the_follow_up_never_waits_for_good_on_a_lock_the_stopped_process_holds(self):
        # A stopped thread of the failing process holds the log's rotation
        # lock and the log is due to be rotated: the copy writes its line
        # after a bounded wait instead of waiting with the failing process
        # for each other for ever.
        os.makedirs(product_folder(), exist_ok=True)
        with open(os.path.join(product_folder(), "NebrixDiskSetup.log"), "wb") as log:
            log.write(b"x" * (3 << 20) + b"\r\n")
        done = subprocess.run([WINE_RUN, NXCRASH, "null-write-while-rotating"], capture_output=True, env=self.env,
                              timeout=120)
        self.assertNotEqual(done.returncode, 0)
        self.assertIn("OnExecuteHandler(): unhandled exception\r\n", self.log())
        self.assertEqual(len([n for n in os.listdir(product_folder()) if n.endswith(".dmp")]), 1)

    def test_a_process_whose_copy_cannot_start_still_logs_and_asks(self):
        # Its own file moved aside, no copy can start: the process writes
        # its own dump, then the line and the question the copy would have.
        program = self.path("nxcrash.exe")
        shutil.copyfile(NXCRASH, program)
        done = subprocess.run([WINE_RUN, program, "null-write-after-moving-itself"], capture_output=True,
                              env=self.env, timeout=120)
        self.assertNotEqual(done.returncode, 0)
        self.assertTrue(os.path.exists(program + ".moved"))
        self.assertEqual(len([n for n in os.listdir(product_folder()) if n.endswith(".dmp")]), 1)
        log = self.log()
        self.assertIn("OnExecuteHandler(): unhandled exception\r\n", log)
        self.assertIn("AskForReport: code = 2\r\n", log)

    def test_a_follow_up_request_from_outside_dumps_nothing(self):
        # Anybody who can start the program can set the follow-up's
        # variables; only the failing process that starts its copy itself
        # gets its dump (the copy inherits that process's handle).
        bystander = self.recorder_copy("bystander.exe")
        env = dict(self.env, NXRECORDER_SLEEP_MS="20000", NXRECORDER_PID="1")
        running = subprocess.Popen([WINE_RUN, bystander], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL)
        self.addCleanup(running.kill)
        deadline = time.monotonic() + 30
        while not os.path.exists(bystander + ".pid"):
            self.assertLess(time.monotonic(), deadline, "the bystander runs")
            time.sleep(0.1)
        with open(bystander + ".pid") as f:
            pid = int(f.read().split()[0])
        for request in (f"{pid} 1 0", f"{pid} 1 0 4", f"{pid} 1 0 {pid:x}"):
            with self.subTest(request=request):
                run = self.run_setup(env=dict(self.env, NEBRIX_CRASH_FOLLOW_UP="log ask", NEBRIX_CRASH_DUMP=request))
                self.assertEqual(run.exit_code, 1)
                folder = product_folder()
                dumps = [n for n in os.listdir(folder) if ".dmp" in n] if os.path.isdir(folder) else []
                self.assertEqual(dumps, [], "the bystander was not dumped")
                self.assertFalse(os.path.exists(os.path.join(folder, "NebrixDiskSetup.log")), "nor was anything logged")
        self.assertIsNone(running.poll(), "the bystander runs on, not frozen")

    def test_the_report_process_asks_nothing_and_a_program_without_a_version_names_its_dump_by_a_guid(self):
        dumps = self.crash(NXCRASH, "abort", "--report-mode")
        self.assertEqual(len(dumps), 1, dumps)
        self.assertIn("OnExecuteHandler(): unhandled exception\r\n", self.log())
        self.assertNotIn("AskForReport", self.log())
        self.forget_product()
        bare = os.path.join(BUILD, "nxcrash-bare.exe")
        dumps = self.crash(bare, "worker-null-write")
        self.assertEqual(len(dumps), 1, dumps)
        self.assertRegex(dumps[0], r"^\{[0-9A-F]{8}(-[0-9A-F]{4}){3}-[0-9A-F]{12}\}\.dmp$")
        code, address, _ = self.read_dump(dumps[0], bare)
        self.assertEqual(functions(bare, [address]), ["WriteThroughNull"])


SLOW = [{"path": f"/share/dist/{PACKAGE}", "chunk": 4096, "chunk_delay_ms": 60}]


@unittest.skipUnless(can_make_namespaces(), "needs root for a private mount namespace (unshare -m)")
class ProgramCrashTest(SetupServiceTest):
    def test_a_silent_setup_that_fails_during_the_download_leaves_its_dump(self):
        service = self.serve(rules=SLOW)
        setup = subprocess.Popen(trusting(self.bundle, [WINE_RUN, SETUP_EXE, "-silent"]), env=self.env,
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(setup.kill)
        deadline = time.monotonic() + 60
        while not any(PACKAGE in r["path"] for r in service.requests()):
            self.assertLess(time.monotonic(), deadline, "the download began")
            time.sleep(0.1)
        time.sleep(1)
        fault = subprocess.run([WINE_RUN, os.environ["NXFAULT_EXE"], "NebrixDiskSetup.exe"], env=self.env)
        self.assertEqual(fault.returncode, 0)
        self.assertNotEqual(setup.wait(timeout=300), 0, "the process ends as failed")
        dumps = [name for name in os.listdir(product_folder()) if ".dmp" in name]
        self.assertEqual(len(dumps), 1, dumps)
        self.assertRegex(dumps[0], r"^NebrixDiskSetup\.exe-2299-\d+\.dmp$")
        dump = Minidump(os.path.join(product_folder(), dumps[0]))
        _, code, address, _ = dump.exception()
        self.assertEqual((code, address), (ACCESS_VIOLATION, 0), "the thread that started at 0")
        self.assertTrue(any(m[0].endswith("\\NebrixDiskSetup.exe") for m in dump.modules()))
        self.assertGreater(len(dump.threads()), 2, "the engine's threads too")
        log = self.log()
        self.assertIn("OnExecuteHandler(): unhandled exception\r\n", log)
        self.assertIn("AskForReport: code = 2\r\n", log)
        self.assertEqual(self.read(self.client + ".installer"), [], "no installer ran")


@unittest.skipUnless(can_make_namespaces(), "needs root for a private mount namespace (unshare -m)")
class ErrorReportTest(SetupServiceTest):
    NAME = "2026-12-13_10-00_Win_tester_9990_report.zip"

    def logs(self, name):
        return os.path.join(product_folder(), name)

    def write(self, name, data):
        os.makedirs(product_folder(), exist_ok=True)
        with open(self.logs(name), "wb") as out:
            out.write(data)

    def report_log(self):
        with open(self.logs("report.log"), encoding="utf-8", errors="replace") as log:
            return log.read()

    def send_report(self, service, name):
        service_ini(self.config, log_collection=service.url("logs"), click_host="127.0.0.1:9")
        return self.run_setup("-nosendtelemetry", "-sendreport", name, bundle=self.bundle, timeout=120)

    def start_log_collection(self, rules=()):
        self.received = self.path("received")
        os.makedirs(self.received, exist_ok=True)
        service = Service(self.sandbox, self.pki, "nebrix", list(rules), [f"logs:0:{self.received}"])
        self.addCleanup(service.stop)
        return service

    def test_the_report_reaches_the_service_as_a_zip_and_the_sent_files_go(self):
        dump = b"MDMP" + os.urandom(200_000)
        self.write("NebrixDiskSetup.exe-2299-1765533900.dmp", dump)
        self.write("NebrixDiskSetup.log", b"an earlier run\r\n")
        self.write("NebrixDiskInstaller.log", b"the installer's own log\r\n")
        self.write("desc.txt", b"what the user did")
        self.write("notes.txt", b"not a report file")
        service = self.start_log_collection()
        run = self.send_report(service, self.NAME)
        report_log = self.report_log()
        self.assertEqual(run.exit_code, 0, report_log)

        [request] = service.requests()
        self.assertEqual((request["method"], request["path"]), ("PUT", "/store_log"))
        self.assertEqual(request["headers"]["X-Filename"], self.NAME)
        with zipfile.ZipFile(os.path.join(self.received, self.NAME)) as archive:
            self.assertIsNone(archive.testzip())
            names = sorted(info.filename for info in archive.infolist())
            prefix = self.NAME + "\\"
            self.assertEqual(names, [prefix + n for n in ("NebrixDiskInstaller.log",
                                                          "NebrixDiskSetup.exe-2299-1765533900.dmp",
                                                          "NebrixDiskSetup.log", "desc.txt", "report.log")])
            self.assertEqual(archive.read(prefix + "NebrixDiskSetup.exe-2299-1765533900.dmp"), dump)
            self.assertTrue(archive.read(prefix + "NebrixDiskSetup.log").startswith(b"an earlier run\r\n"))
        kept = {"NebrixDiskSetup.exe-2299-1765533900.dmp": False, "desc.txt": False, self.NAME: False,
                "NebrixDiskSetup.log": True,  # in use by the report process: Windows refuses to delete it
                "NebrixDiskInstaller.log": True, "report.log": True, "notes.txt": True}
        for name, stays in kept.items():
            self.assertEqual(os.path.exists(self.logs(name)), stays, name)
        for line in (f"SendReportWithZipName: zipName [{self.NAME}], proxy [].",
                     f"Header is [X-Filename: {self.NAME}].",
                     "UploadLogs returned [TRUE]."):
            self.assertIn(line, report_log)

    def test_entry_names_are_in_the_systems_code_page(self):
        # A user name outside ASCII in the report's name: zip tools on Windows
        # read entry names in the ANSI code page (1252 here: Wine takes it
        # from the locale), not UTF-8.
        name = "2026-12-13_10-00_Win_zo\u00e9_9990_report.zip"
        self.env["LANG"] = "C.UTF-8"  # an installed locale: the name reaches the program whole
        self.write("NebrixDiskSetup.log", b"a log\r\n")
        service = self.start_log_collection()
        run = self.send_report(service, name)
        self.assertEqual(run.exit_code, 0, self.report_log())
        [received] = [f for f in os.listdir(self.received) if f.endswith(".zip")]
        with zipfile.ZipFile(os.path.join(self.received, received)) as archive:
            # Without the UTF-8 flag, Python reads the names as code page 437.
            raw = [info.filename.encode("cp437") for info in archive.infolist()]
        self.assertIn(name.encode("cp1252") + b"\\NebrixDiskSetup.log", raw)

    def test_a_server_that_answers_within_a_minute_of_having_the_report_is_waited_for(self):
        self.write("NebrixDiskSetup.exe-2299-2.dmp", b"dump")
        service = self.start_log_collection([{"role": "logs", "delay_ms": 15000}])
        run = self.send_report(service, self.NAME)
        self.assertEqual(run.exit_code, 0, self.report_log())
        self.assertIn("UploadLogs returned [TRUE].", self.report_log())
        self.assertFalse(os.path.exists(self.logs("NebrixDiskSetup.exe-2299-2.dmp")), "sent, so deleted")

    def test_a_report_removes_a_dump_that_was_never_finished(self):
        # What a follow-up copy killed while it wrote leaves: nobody sends
        # or finishes it.
        self.write("NebrixDiskSetup.exe-2299-3.dmp.part", b"half a dump")
        self.write("NebrixDiskSetup.log", b"a log\r\n")
        service = self.start_log_collection()
        self.assertEqual(self.send_report(service, self.NAME).exit_code, 0, self.report_log())
        self.assertFalse(os.path.exists(self.logs("NebrixDiskSetup.exe-2299-3.dmp.part")))

    def test_a_name_windows_would_shorten_is_refused(self):
        # "y.dmp " would be written as y.dmp, which a later report takes
        # for a dump, sends and deletes.
        service = self.start_log_collection()
        self.write("x.log", b"a log")
        for name in ("y.dmp ", "x.log.", "z.gz. ."):
            with self.subTest(name=name):
                self.assertEqual(self.send_report(service, name).exit_code, 1)
                self.assertFalse(os.path.exists(self.logs("y.dmp")))
                self.assertFalse(os.path.exists(self.logs("z.gz")))
        with open(self.logs("x.log"), "rb") as kept:
            self.assertEqual(kept.read(), b"a log")
        self.assertEqual(service.requests(), [])

    def test_a_report_the_server_did_not_take_deletes_nothing(self):
        self.write("NebrixDiskSetup.exe-2299-1.dmp", b"dump")
        service = self.start_log_collection([{"role": "logs", "status": 201, "body": "stored"}])
        self.assertEqual(self.send_report(service, self.NAME).exit_code, 1)
        self.assertTrue(os.path.exists(self.logs(self.NAME)), "the archive stays")
        with open(self.logs("NebrixDiskSetup.exe-2299-1.dmp"), "rb") as kept:
            self.assertEqual(kept.read(), b"dump")
        report_log = self.report_log()
        self.assertIn("StatusCode [201] check failed with error [].", report_log)
        self.assertIn("UploadLogs returned [FALSE].", report_log)


if __name__ == "__main__":
    unittest.main()
