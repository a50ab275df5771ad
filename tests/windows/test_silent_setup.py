"""The Windows program's silent setup under Wine against the test service on
localhost: the configuration, the package with resume, the Authenticode
check, the installer's command line, the restart for the client start, the
client's command line and the telemetry click; every bad package refused
and never started; a server under an unpinned issuer asked nothing.

The package is the recorder (tests/support/recorder_win.cpp) signed with
osslsigncode: as an installer it copies itself to NXRECORDER_INSTALL,
registers that path as the client and records its command line in
"<client>.installer"; the client records its own in "<client>.args"."""

import hashlib
import os
import shutil
import subprocess
import tempfile
import unittest

from wine_program import (RECORDER_EXE, ProgramTest, Service, can_make_namespaces, forget_root, make_bundle,
                          make_test_pki, service_ini, windows_path)

PACKAGE = "NebrixDisk30Setup_x64.exe"
CONFIG_TEXT = "BrowserManagerRatio=50"
INSTALLER_TAIL = ' -install 0 "" -disablestartprogram -silent'


def config_file(text):
    digest = hashlib.md5((text + "\n\n").encode()).hexdigest()
    return f"{text}\nHash={digest}\n"


@unittest.skipUnless(can_make_namespaces(), "needs root for a private mount namespace (unshare -m)")
class SilentSetupTest(ProgramTest):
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

    def serve(self, package="signer", certificate="nebrix", rules=()):
        dist = self.path("dist", "share", "dist")
        os.makedirs(dist, exist_ok=True)
        for name in (PACKAGE, "NebrixDisk30Setup_x86.exe"):
            shutil.copyfile(self.package(package), os.path.join(dist, name))
        with open(os.path.join(dist, "NebrixDiskSetup.config"), "w") as out:
            out.write(config_file(CONFIG_TEXT))
        service = Service(self.sandbox, self.pki, certificate, list(rules),
                          [f"dist:0:{self.path('dist')}", "click:0"])
        self.addCleanup(service.stop)
        self.configure(service)
        return service

    def configure(self, service):
        os.makedirs(self.path("trust"), exist_ok=True)
        for name in ("issuing", "signing-root", "distrusted"):
            shutil.copyfile(os.path.join(self.pki, name + ".pem"), self.path("trust", name + ".pem"))
        service_ini(self.config, dist_test=service.url(), dist_production=service.url(),
                    click_host=f"localhost:{service.ports['click']}", log_collection="https://localhost:9/",
                    pinned_issuers="trust/issuing.pem", signing_anchors="trust/signing-root.pem",
                    distrusted="trust/distrusted.pem")
        self.client = self.path("client", "Nebrix.Disk.exe")
        os.makedirs(self.path("client"), exist_ok=True)
        self.env["NXRECORDER_INSTALL"] = windows_path(self.client)

    def setup_run(self, *args):
        return self.run_setup("-silent", *args, bundle=self.bundle, timeout=120)

    def read(self, path):
        try:
            with open(path, encoding="utf-8") as f:
                return f.read().splitlines()
        except FileNotFoundError:
            return []

    def test_a_silent_setup_from_end_to_end(self):
        service = self.serve()
        run = self.setup_run("-launchdisk")
        self.assertEqual(run.exit_code, 0, self.log())
        installer = self.read(self.client + ".installer")
        self.assertEqual(len(installer), 1)
        self.assertRegex(installer[0], r'^"C:\\ProgramData\\Nebrix\\Nebrix\.Disk\.2\\\{[0-9A-F-]{36}\}\\run-\w{6}\\'
                                       + PACKAGE + '"' + INSTALLER_TAIL.replace("-", r"\-") + "$")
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


if __name__ == "__main__":
    unittest.main()
