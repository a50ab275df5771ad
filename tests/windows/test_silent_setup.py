"""The Windows program's silent setup under Wine against the test service on
localhost: the configuration, the package with resume, the Authenticode
check, the installer's command line, the restart for the client start, the
client's command line and the telemetry click; every bad package refused
and never started; a server under an unpinned issuer asked nothing.

The package is the recorder (tests/support/recorder_win.cpp) signed with
osslsigncode: as an installer it copies itself to NXRECORDER_INSTALL,
registers that path as the client and records its command line in
"<client>.installer"; the client records its own in "<client>.args"."""

import glob
import hashlib
import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

from wine_program import (PRODUCT_KEY, RECORDER_EXE, SETUP_EXE, WINE_RUN, WINEPREFIX, ProgramTest, Run, Service,
                          can_make_namespaces, forget_root, make_bundle, make_test_pki, product_folder, reg_add,
                          service_ini, trusting, windows_path)

NXACTIVITY = os.path.join(os.environ.get("NEBRIX_LINUX_BUILD", ""), "nxactivity")
PACKAGE = "NebrixDisk30Setup_x64.exe"
CONFIG_TEXT = "BrowserManagerRatio=50"
INSTALLER_FOLDER_NAME = "{3FE0EF39-1462-4094-9A42-43B4EE3C383B}"
INSTALLER_TAIL = ' -install 0 "" -disablestartprogram -silent'


def config_file(text):
    digest = hashlib.md5((text + "\n\n").encode()).hexdigest()
    return f"{text}\nHash={digest}\n"


class SetupServiceTest(ProgramTest):
    """A run of the program against the test service: the PKI, the signed
    packages, the service's files and configuration, the client's place."""

    @classmethod
    def setUpClass(cls):
        cls.shared = tempfile.mkdtemp(prefix="nebrix-setup-")
        cls.pki = make_test_pki(os.path.join(cls.shared, "pki"))
        cls.bundle = make_bundle(os.path.join(cls.shared, "bundle.crt"), os.path.join(cls.pki, "root.pem"))
        for certificate in ("signer", "foreign-signer", "distrusted"):
            subprocess.run(["osslsigncode", "sign", "-certs", os.path.join(cls.pki, certificate + ".pem"),
                            "-key", os.path.join(cls.pki, certificate + ".key"), "-in", RECORDER_EXE,
                            "-out", cls.package(certificate)], check=True, stdout=subprocess.DEVNULL)
        shutil.copyfile(RECORDER_EXE, cls.package("unsigned"))
        with open(cls.package("signer"), "rb") as good:
            data = bytearray(good.read())
        data[5000] ^= 1
        with open(cls.package("tampered"), "wb") as out:
            out.write(data)

    @classmethod
    def tearDownClass(cls):
        forget_root(os.path.join(cls.pki, "root.pem"))
        shutil.rmtree(cls.shared, ignore_errors=True)

    @classmethod
    def package(cls, name):
        return os.path.join(cls.shared, name + ".exe")

    def serve(self, package="signer", certificate="nebrix", rules=(), config=CONFIG_TEXT):
        service = Service(self.sandbox, self.pki, certificate, list(rules),
                          [f"dist:0:{self.publish(package, config)}", "click:0"])
        self.addCleanup(service.stop)
        self.configure(service)
        return service

    def publish(self, package="signer", config=CONFIG_TEXT):
        """The distribution server's folder with PACKAGE as both installers
        and the configuration CONFIG."""
        dist = self.path("dist", "share", "dist")
        os.makedirs(dist, exist_ok=True)
        for name in (PACKAGE, "NebrixDisk30Setup_x86.exe"):
            shutil.copyfile(self.package(package), os.path.join(dist, name))
        with open(os.path.join(dist, "NebrixDiskSetup.config"), "w") as out:
            out.write(config_file(config))
        return self.path("dist")

    def place_client(self):
        """Where the installer (the recorder) installs the client."""
        self.client = self.path("client", "Nebrix.Disk.exe")
        os.makedirs(self.path("client"), exist_ok=True)
        self.env["NXRECORDER_INSTALL"] = windows_path(self.client)

    def configure(self, service):
        os.makedirs(self.path("trust"), exist_ok=True)
        for name in ("issuing", "signing-root", "distrusted"):
            shutil.copyfile(os.path.join(self.pki, name + ".pem"), self.path("trust", name + ".pem"))
        service_ini(self.config, dist_test=service.url(), dist_production=service.url(),
                    click_host=f"localhost:{service.ports['click']}", log_collection="https://localhost:9/",
                    pinned_issuers="trust/issuing.pem", signing_anchors="trust/signing-root.pem",
                    distrusted="trust/distrusted.pem")
        self.place_client()

    def setup_run(self, *args):
        return self.run_setup("-silent", *args, bundle=self.bundle, timeout=120)

    def read(self, path):
        try:
            with open(path, encoding="utf-8") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []



@unittest.skipUnless(can_make_namespaces(), "needs root for a private mount namespace (unshare -m)")
class SilentSetupTest(SetupServiceTest):
    def test_a_silent_setup_from_end_to_end(self):
        service = self.serve()
        run = self.setup_run("-launchdisk")
        self.assertEqual(run.exit_code, 0, self.log())
        installer = self.read(self.client + ".installer")
        self.assertEqual(len(installer), 1)
        self.assertRegex(installer[0], r'^"C:\\ProgramData\\Nebrix\\Nebrix\.Disk\.2\\\{[0-9A-F-]{36}\}\\run-\w{6}\\'
                                       + PACKAGE + '"' + INSTALLER_TAIL.replace("-", r"\-") + "$")
        # The run's folder and the installer folder are gone once it is done.
        folder = re.match(r'^"C:\\(ProgramData\\Nebrix\\Nebrix\.Disk\.2\\\{[0-9A-F-]{36}\})', installer[0]).group(1)
        installer_folder = os.path.join(WINEPREFIX, "drive_c", *folder.split("\\"))
        self.assertFalse(os.path.exists(installer_folder), os.listdir(installer_folder)
                         if os.path.isdir(installer_folder) else "")
        self.assertEqual(self.recorded(self.client, wait=10), [f'"{windows_path(self.client)}"  -aftersetup'])
        paths = [r["path"] for r in service.requests()]
        self.assertEqual(paths[:2], ["/share/dist/NebrixDiskSetup.config", f"/share/dist/{PACKAGE}?root"])
        self.assertEqual(len(paths), 3)
        self.assertRegex(paths[2], r"^/click/dtype=nxdisk3/tid=\w+/t=\d+/ver=3\.0\.5\.2299/iid=\w+")
        log = self.log()
        self.assertIn(" is signed and the signature was verified.\r\n", log)
        self.assertIn(" NebrixDiskSetup (Version 2299) started: [-startdisk -settoken \"\" -nosendtelemetry]\r\n",
                      log)
        self.assertTrue(log.rstrip().endswith("TelemetrySender::Send: 200."), log)

    @unittest.skipUnless(os.access(NXACTIVITY, os.X_OK), "needs a Linux build's nxactivity (NEBRIX_LINUX_BUILD)")
    def test_the_click_checksum_covers_the_path_in_the_systems_code_page(self):
        # A text activity outside ASCII goes into the click path as it is;
        # the checksum is the MD5 of the path's bytes in the ANSI code page
        # (1252 under Wine's default locale), not of its UTF-8.
        service = self.serve()
        os.makedirs(product_folder(), exist_ok=True)
        subprocess.run([NXACTIVITY, "write", self.activity_file(), "src=caf\u00e9"], check=True)
        self.assertEqual(self.setup_run().exit_code, 0, self.log())
        [click] = [r["path"] for r in service.requests() if "/src=" in r["path"]]
        # WinHTTP sends the character as its UTF-8, escaped (and ends the
        # path with a "/").
        text = click.replace("%C3%A9", "\u00e9")
        signed, checksum = re.match(r"^/click/dtype=nxdisk3(/.*)/cs=([0-9a-f]{32})/\*/?$", text).groups()
        self.assertIn("/src=caf\u00e9", signed)
        self.assertEqual(checksum, hashlib.md5(signed.encode("cp1252")).hexdigest())

    def test_the_flags_windows_records_give_every_child_the_systems_error_mode(self):
        # The program's own error mode (no error boxes, for its crash
        # handling) must not reach the installer, itself restarted and the
        # client: their crashes go to Windows' error reporting. Wine does not
        # pass error modes on; it records the creation flags (+process).
        self.serve()
        self.env["NEBRIX_WINEDEBUG"] = "+process"
        run = self.setup_run("-launchdisk")
        self.assertEqual(run.exit_code, 0, self.log())
        name = lambda path: path.replace("\\\\", "\\").rsplit("\\", 1)[-1]
        started = {name(path) for path in
                   re.findall(r'CreateProcessInternalW app (?:\(null\)|L"[^"]*") cmdline L"\\"(.+?)\\"', run.err)}
        # Wine names the flags it does not act on, CREATE_DEFAULT_ERROR_MODE among them.
        flags = {name(path): int(value, 16)
                 for path, value in re.findall(r'CreateProcessInternalW \(L"([^"]+)",\.\.\.\): '
                                               r'ignoring some flags in ([0-9a-f]+)', run.err)}
        for child in (PACKAGE, "NebrixDiskSetup.exe", "Nebrix.Disk.exe"):
            self.assertIn(child, started)
            self.assertTrue(flags.get(child, 0) & 0x04000000,
                            f"{child}: CREATE_DEFAULT_ERROR_MODE ({flags.get(child, 0):#x})")

    def test_the_folders_windows_records_are_asked_for_their_real_paths(self):
        # A redirected library's alias path may not be accepted by every
        # call made with it: each known folder is asked for without alias
        # (KF_FLAG_NO_ALIAS, 0x1000), which Wine records (+shell).
        self.serve()
        self.env["NEBRIX_WINEDEBUG"] = "+shell"
        run = self.setup_run()
        self.assertEqual(run.exit_code, 0, self.log())
        asked = re.findall(r"SHGetKnownFolderPath \{[0-9a-f-]+\}, (0x[0-9a-f]+),", run.err)
        self.assertTrue(asked, "no known folder asked for")
        self.assertEqual({int(flags, 16) for flags in asked}, {0x1000})

    def test_the_security_windows_records_for_the_package_folder_lets_in_only_the_user_and_the_system(self):
        # Wine keeps no access lists: it turns the list a folder is made with
        # into the folder's mode, and reads that back as a list. The list the
        # program asked for shows as entries for the system and the user
        # alone (made as the system makes folders in ProgramData, Everyone
        # appears: on Windows every user could add files there).
        self.serve()
        run = self.setup_run()
        self.assertEqual(run.exit_code, 0, self.log())
        folders = dict(line.split("\t", 1) for line in self.read(self.client + ".folders"))
        [sddl] = [sddl for folder, sddl in folders.items() if folder.endswith("\\" + INSTALLER_FOLDER_NAME)]
        owner = re.match(r"O:([^D]+)D:", sddl).group(1)
        self.assertRegex(owner, r"^S-1-5-21-", "the user owns it")
        trustees = {entry.split(";")[-1] for entry in re.findall(r"\(([^)]*)\)", sddl)}
        self.assertEqual(trustees - {"SY", "BA", owner}, set(), sddl)

    def test_links_and_foreign_folders_where_the_package_goes_are_never_used(self):
        # A link named like an abandoned run is no run: what it points at
        # stays. An installer folder that is a link, or that another user
        # made first (Wine shows another Unix user's folder as owned by
        # Anonymous), is refused before anything is downloaded.
        service = self.serve()
        folder = os.path.join(WINEPREFIX, "drive_c", "ProgramData", "Nebrix", "Nebrix.Disk.2", INSTALLER_FOLDER_NAME)
        self.addCleanup(lambda: os.path.islink(folder) and os.unlink(folder))
        self.addCleanup(shutil.rmtree, folder, True)
        elsewhere = self.path("elsewhere")
        os.makedirs(elsewhere)
        with open(os.path.join(elsewhere, "precious.txt"), "w") as out:
            out.write("keep me")
        for case, installs in (("run-like link", True), ("linked folder", False), ("foreign folder", False)):
            with self.subTest(case):
                if os.path.islink(folder):
                    os.unlink(folder)
                shutil.rmtree(folder, ignore_errors=True)
                os.makedirs(os.path.dirname(folder), exist_ok=True)
                if case == "run-like link":
                    os.makedirs(folder)
                    os.symlink(elsewhere, os.path.join(folder, "run-evil00"))
                elif case == "linked folder":
                    os.symlink(elsewhere, folder)
                else:
                    os.makedirs(folder)
                    os.chown(folder, 65534, 65534)
                requests = len(self.package_requests(service))
                run = self.setup_run()
                self.assertEqual(run.exit_code, 0 if installs else 1, self.log())
                self.assertEqual(os.listdir(elsewhere), ["precious.txt"])
                if case == "run-like link":
                    self.assertTrue(os.path.islink(os.path.join(folder, "run-evil00")), "the link stays")
                if not installs:
                    self.assertEqual(len(self.package_requests(service)), requests, "nothing was downloaded")
                    self.assertIn(f"The installer folder \"C:\\ProgramData\\Nebrix\\Nebrix.Disk.2\\"
                                  f"{INSTALLER_FOLDER_NAME}\\\" is refused", self.log())

    def test_a_package_renamed_away_and_replaced_while_it_downloads_is_not_what_starts(self):
        # Another program moves the package aside while it downloads and
        # puts a program of its own at the name (a Windows program: Wine
        # keeps its sharing rules only among those). What starts is the
        # package that was checked.
        self.serve(rules=[{"path": f"/share/dist/{PACKAGE}", "chunk": 4096, "chunk_delay_ms": 60}])
        argv = trusting(self.bundle, [WINE_RUN, SETUP_EXE, "-silent", "-nosendtelemetry"])
        setup = subprocess.Popen(argv, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(lambda: setup.poll() is None and setup.kill())
        folder = os.path.join(WINEPREFIX, "drive_c", "ProgramData", "Nebrix", "Nebrix.Disk.2", INSTALLER_FOLDER_NAME)
        impostor = windows_path(os.environ["NXHTTP_EXE"])
        swap = None
        while setup.poll() is None and swap is None:
            found = [p for p in glob.glob(os.path.join(folder, "run-*", PACKAGE)) if os.path.getsize(p) > 0]
            if found:
                package = windows_path(found[0])
                swap = subprocess.run([WINE_RUN, os.environ["NXSWAP_EXE"], package, package + ".moved", impostor],
                                      env=self.env, capture_output=True, text=True, timeout=60)
            time.sleep(0.05)
        self.assertEqual(setup.wait(timeout=120), 0, self.log())
        self.assertIsNotNone(swap, "the package was seen while it downloaded")
        self.assertEqual(swap.stdout, "refused: 32\n", "a sharing violation")
        self.assertEqual(len(self.read(self.client + ".installer")), 1, "the checked package ran")

    def test_a_package_larger_than_an_installer_can_be_is_refused_and_removed(self):
        self.serve(rules=[{"path": f"/share/dist/{PACKAGE}", "endless": True}])
        with open(self.config, encoding="utf-8") as f:
            text = f.read()
        with open(self.config, "w", encoding="utf-8") as f:
            f.write(re.sub(r"(?m)^maximum_package_mib = .*$", "maximum_package_mib = 1", text))
        run = self.setup_run()
        self.assertEqual(run.exit_code, 1)
        self.assertIn("is larger than 1048576 bytes; what came of it is removed.", self.log())
        self.assertEqual(self.read(self.client + ".installer"), [])
        left = [os.path.join(d, f) for d, _, files in os.walk(os.path.join(WINEPREFIX, "drive_c", "ProgramData"))
                for f in files if f.startswith("NebrixDisk30Setup")]
        self.assertEqual(left, [], "nothing of it stays")

    def test_a_dropped_connection_is_resumed(self):
        service = self.serve(rules=[{"path": f"/share/dist/{PACKAGE}", "close_after": 20000, "times": 1}])
        run = self.setup_run()
        self.assertEqual(run.exit_code, 0, self.log())
        package = [r for r in service.requests() if r["path"].startswith(f"/share/dist/{PACKAGE}")]
        self.assertEqual(len(package), 2)
        self.assertNotIn("Range", package[0]["headers"])
        self.assertEqual(package[1]["headers"].get("Range"), "bytes=20000-")
        self.assertEqual(len(self.read(self.client + ".installer")), 1)

    def test_a_bad_package_is_refused_and_never_started(self):
        cases = [
            ("unsigned", "is not signed. Error: 0x800b0100."),
            ("tampered", "Error is: 0x80096010."),
            ("foreign-signer", "Error is: 0x800b0109."),
            ("distrusted", "VerifyEmbeddedSignature: The signature is present, but specifically disallowed."),
        ]
        for package, line in cases:
            with self.subTest(package=package):
                self.forget_product()
                self.serve(package)
                run = self.setup_run()
                self.assertEqual(run.exit_code, 1)
                self.assertIn(line, self.log())
                self.assertNotIn("ACTION Start", self.log())
                self.assertEqual(self.read(self.client + ".installer"), [], "the installer never ran")

    def test_a_server_under_an_unpinned_issuer_is_asked_nothing(self):
        service = self.serve(certificate="unpinned")
        run = self.setup_run()
        self.assertEqual(run.exit_code, 1)
        # Neither the distribution server nor the click counter (both under
        # that issuer) received a request.
        self.assertEqual(service.requests(), [])
        self.assertIn("TelemetrySender::Send: 0.", self.log())

    def package_requests(self, service):
        return [r for r in service.requests() if r["path"].startswith(f"/share/dist/{PACKAGE}")]

    def test_a_server_that_answers_a_resumed_request_its_own_way(self):
        size = os.path.getsize(self.package("signer"))
        cases = [
            # The whole file again (200): the file starts over from zero.
            ("the range ignored", [{"path": f"/share/dist/{PACKAGE}", "close_after": 20000, "times": 1},
                                   {"path": f"/share/dist/{PACKAGE}", "ignore_range": True, "times": 1}], "bytes=20000-"),
            # All of it had come; the server lied about the length: 416, and
            # the file as it is passes its check.
            ("a length that lied", [{"path": f"/share/dist/{PACKAGE}", "content_length": size + 500, "times": 1}],
             f"bytes={size}-"),
        ]
        for what, rules, range_asked in cases:
            with self.subTest(what=what):
                self.forget_product()
                service = self.serve(rules=rules)
                run = self.setup_run()
                self.assertEqual(run.exit_code, 0, self.log())
                requests = self.package_requests(service)
                self.assertEqual(len(requests), 2)
                self.assertEqual(requests[1]["headers"].get("Range"), range_asked)
                self.assertEqual(len(self.read(self.client + ".installer")), 1)
                os.remove(self.client + ".installer")

    def test_hostile_values_stay_inside_their_fields(self):
        service = self.serve()
        reg_add(PRODUCT_KEY, "SetupSrc", "REG_SZ", "a#b&c/d e")
        run = self.setup_run("-iid", "ID\r\nRange: bytes=5-")
        self.assertEqual(run.exit_code, 0, self.log())
        config = service.requests()[0]
        self.assertNotIn("Range", config["headers"])
        self.assertEqual(config["headers"]["User-Agent"], 'Nebrix.Disk {"os":"windows","vsn":"999.999.999.999",'
                                                          '"id":"ID\\u000d\\u000aRange: bytes=5-"}')
        # The run's click (the client start that follows sends its own).
        click = [r["path"] for r in service.requests() if r["role"] == "click"]
        self.assertTrue(any("/src=a%23b%26c%2Fd%20e/" in path for path in click), click)

    def test_setups_started_together_each_use_a_folder_of_their_own(self):
        self.serve(rules=[{"path": f"/share/dist/{PACKAGE}", "chunk": 32768, "chunk_delay_ms": 30}])
        argv = trusting(self.bundle, [WINE_RUN, SETUP_EXE, "-silent", "-nosendtelemetry"])
        runs = [subprocess.Popen(argv, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                for _ in range(3)]
        self.assertEqual([r.wait(timeout=120) for r in runs], [0, 0, 0], self.log())
        folders = {re.search(r"\\(run-\w{6})\\", line).group(1) for line in self.read(self.client + ".installer")}
        self.assertEqual(len(folders), 3, "each run downloaded into its own folder")

    def test_a_local_installer_is_checked_like_a_downloaded_one(self):
        local = self.path("local")
        os.makedirs(local)
        program = os.path.join(local, "NebrixDiskSetup.exe")
        shutil.copyfile(SETUP_EXE, program)
        service = self.serve()
        # Wine shows a file everybody may write (mode 0666) as one whose
        # access list lets Everyone change it.
        for package, mode, runs in (("unsigned", 0o644, False), ("tampered", 0o644, False),
                                    ("signer", 0o666, False), ("signer", 0o644, True)):
            with self.subTest(package=package, mode=oct(mode)):
                shutil.copyfile(self.package(package), os.path.join(local, PACKAGE))
                os.chmod(os.path.join(local, PACKAGE), mode)
                run = Run(subprocess.run(trusting(self.bundle, [WINE_RUN, program, "-silent", "-uselocalinstaller",
                                                                "-nosendtelemetry"]),
                                         capture_output=True, env=self.env, timeout=120))
                self.assertEqual(run.exit_code, 0 if runs else 1, self.log())
                self.assertEqual(len(self.read(self.client + ".installer")), 1 if runs else 0)
        self.assertEqual(self.package_requests(service), [], "nothing was downloaded instead")


if __name__ == "__main__":
    unittest.main()
