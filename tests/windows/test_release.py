"""The programs scripts/release ships (NEBRIX_RELEASE_DIR, made by
scripts/test with tests/windows/release_fixture.py): they import only DLLs of
Windows, and at load time only KnownDLLs; their headers ask for Windows 7
SP1 (6.1) and carry no time stamp; they hold no test hook and obey none
(the servers built in are the ones contacted); they are signed, stay signed
when tagged, and the x86 program reads its tag back; a release program's
dump is mapped to function names with the debugging file beside it; and
the signing script time-stamps through an RFC 3161 service."""

import os
import re
import shutil
import subprocess
import tempfile
import time
import unittest

from minidump import Minidump
from pe_file import PeFile
from release_fixture import PORTS, SOURCE
from test_diagnostics import ACCESS_VIOLATION, functions
from test_dll_planting import KNOWN_DLLS
from test_wizard import WizardDriver
from wine_program import (RECORDER_EXE, SETUP_EXE, WINE_RUN, Run, Service, forget_root, make_bundle, product_folder,
                          reg_add, service_ini, trusting, windows_path, PRODUCT_KEY)

RELEASE = os.environ.get("NEBRIX_RELEASE_DIR", "")
PROGRAMS = {"x86": os.path.join(RELEASE, "out", "NebrixDiskSetup.exe"),
            "x64": os.path.join(RELEASE, "out", "x64", "NebrixDiskSetup.exe")}
LINUX_BUILD = os.environ.get("NEBRIX_LINUX_BUILD", "")
NXTAG = os.path.join(LINUX_BUILD, "nxtag")
NXTRUST = os.environ["NXTRUST_EXE"]
NXFAULT = os.environ["NXFAULT_EXE"]
# DLLs of Windows itself that a program of ours may use, loaded when first
# called (and from the system folder: src/platform/dll_search_win.cpp).
WINDOWS_DLLS = KNOWN_DLLS | {"bcrypt", "comctl32", "crypt32", "dbghelp", "gdiplus", "oleacc", "secur32", "userenv",
                             "uxtheme", "version", "winhttp", "wintrust"}
HOOKS = ("NEBRIX_SERVICE_CONFIG", "NEBRIX_DPI", "NEBRIX_UI_TRACE", "NEBRIX_SYSROOT")
TAG = '{"key":"code-77","nxuid":"dl-1","date":"2026-12-13","src":"release-test"}'


def holds(data, text):
    """Whether DATA holds TEXT as narrow or as UTF-16 text."""
    return text.encode("ascii") in data or text.encode("utf-16-le") in data


@unittest.skipUnless(RELEASE and os.path.isdir(RELEASE), "needs a release made by scripts/test (NEBRIX_RELEASE_DIR)")
class ReleaseTest(WizardDriver):
    @classmethod
    def setUpClass(cls):
        cls.shared = tempfile.mkdtemp(prefix="nebrix-release-")
        cls.pki = os.path.join(RELEASE, "pki")
        cls.bundle = make_bundle(os.path.join(cls.shared, "bundle.crt"), os.path.join(cls.pki, "root.pem"))
        subprocess.run(["osslsigncode", "sign", "-certs", os.path.join(cls.pki, "signer.pem"),
                        "-key", os.path.join(cls.pki, "signer.key"), "-in", RECORDER_EXE,
                        "-out", cls.package("signer")], check=True, stdout=subprocess.DEVNULL)

    @classmethod
    def tearDownClass(cls):
        forget_root(os.path.join(cls.pki, "root.pem"))
        shutil.rmtree(cls.shared, ignore_errors=True)

    def serve_built_in(self, rules=()):
        """The test service where the release's built-in configuration looks."""
        service = Service(self.sandbox, self.pki, "nebrix", list(rules),
                          [f"dist:{PORTS['dist']}:{self.publish()}", f"click:{PORTS['click']}",
                           f"oauth:{PORTS['oauth']}"])
        self.addCleanup(service.stop)
        self.place_client()
        return service

    def verify(self, program):
        """The verdicts of osslsigncode and of the program's own gate (WinVerifyTrust)."""
        ossl = subprocess.run(["osslsigncode", "verify", "-CAfile", os.path.join(self.pki, "signing-root.pem"),
                               "-TSA-CAfile", os.path.join(self.pki, "signing-root.pem"), "-in", program],
                              capture_output=True, text=True)
        # (On the test's display: a Wine server started without one would
        # keep a desktop that shows no window of the wizard after it.)
        gate = subprocess.run([WINE_RUN, NXTRUST, "verify", windows_path(program), "--anchors",
                               windows_path(os.path.join(self.pki, "signing-root.pem"))], capture_output=True,
                              timeout=60, env=dict(os.environ, DISPLAY=self.display))
        return ossl, gate.stdout.decode("utf-8").splitlines()[0]

    def test_the_shipped_programs_import_only_windows_and_load_only_known_dlls(self):
        for arch, program in [*PROGRAMS.items(), ("the tests' x86 build", SETUP_EXE)]:
            with self.subTest(program=arch):
                pe = PeFile(program)
                loaded = {dll[:-4] for dll in pe.imports()}
                delayed = {dll[:-4] for dll in pe.delay_imports()}
                self.assertEqual(loaded - KNOWN_DLLS, set(), "loaded with the program: KnownDLLs only")
                self.assertEqual((loaded | delayed) - WINDOWS_DLLS, set(), "DLLs outside Windows")
                self.assertIn("winhttp", delayed)
                self.assertEqual(pe.subsystem_version, (6, 1), "Windows 7 SP1 and later")
        for arch, program in PROGRAMS.items():
            pe = PeFile(program)
            self.assertEqual(pe.machine, arch)
            self.assertEqual(pe.timestamp, 0, "no time stamp: the same sources give the same bytes")
            self.assertTrue(os.path.exists(program + ".debug"))

    def test_the_release_holds_no_test_hook_and_the_tests_build_does(self):
        with open(SETUP_EXE, "rb") as f:
            self.assertTrue(holds(f.read(), "NEBRIX_SERVICE_CONFIG"), "the check itself finds the names")
        for arch, program in PROGRAMS.items():
            with open(program, "rb") as f:
                data = f.read()
            for name in HOOKS:
                self.assertFalse(holds(data, name), f"{arch}: {name}")

    def test_a_configuration_named_by_the_environment_is_not_used(self):
        built_in = self.serve_built_in()
        # Another service, and a configuration naming it, where a test build looks.
        os.makedirs(self.path("other"))
        other = Service(self.path("other"), self.pki, "nebrix", [], [f"dist:0:{self.publish()}", "click:0"])
        self.addCleanup(other.stop)
        service_ini(self.config, dist_test=other.url(), dist_production=other.url(),
                    click_host=f"localhost:{other.ports['click']}")
        self.env["NEBRIX_SERVICE_CONFIG"] = windows_path(self.config)
        run = Run(subprocess.run(trusting(self.bundle, [WINE_RUN, PROGRAMS["x86"], "-silent"]), capture_output=True,
                                 env=self.env, timeout=120))
        self.assertEqual(run.exit_code, 0, self.log())
        self.assertEqual(other.requests(), [], "the servers the environment names are asked nothing")
        paths = [r["path"] for r in built_in.requests()]
        self.assertIn("/share/dist/NebrixDiskSetup.config", paths)
        self.assertIn("/share/dist/NebrixDisk30Setup_x64.exe?root", paths, "the x86 program on 64-bit Windows")
        self.assertEqual(len(self.read(self.client + ".installer")), 1)

    def test_a_tagged_program_stays_signed_and_hands_its_key_over(self):
        for arch, program in PROGRAMS.items():
            with self.subTest(program=arch):
                tagged = self.path(arch, "NebrixDiskSetup.exe")
                os.makedirs(os.path.dirname(tagged))
                started = time.monotonic()
                subprocess.run([NXTAG, program, tagged, TAG], check=True)
                print(f"{arch}: tagged in {1000 * (time.monotonic() - started):.0f} ms (nxtag, process included)")
                for path in (program, tagged):
                    ossl, gate = self.verify(path)
                    self.assertIn("Signature verification: ok", ossl.stdout, ossl.stdout + ossl.stderr)
                    self.assertEqual(gate, "result=0x0 lastError=0x0")
                with open(tagged, "rb") as f:
                    self.assertIn(TAG.encode(), f.read())
                security = PeFile(tagged).security_directory()
                self.assertEqual(security[0] + security[1], os.path.getsize(tagged), "the tag is inside the table")

        # The x86 program, downloaded and started without arguments: the
        # wizard sets up, and its restart exchanges the tag's key.
        service = self.serve_built_in(rules=[
            {"role": "oauth", "path": "/token", "status": 200, "body": '{"access_token":"y0_release"}'}])
        self.start_wizard(program=self.path("x86", "NebrixDiskSetup.exe"))
        self.assertEqual(self.wizard.wait(timeout=180), 0, self.log())
        requests = service.requests()
        self.assertTrue(any("/28861=1/" in r["path"] for r in requests if r["role"] == "click"),
                        "a tagged program started without arguments counts 28861")
        exchanges = [r for r in requests if r["role"] == "oauth"]
        self.assertEqual(len(exchanges), 1)
        self.assertIn("code=code-77", exchanges[0]["body"])
        lines = self.recorded(self.client, wait=10)
        self.assertTrue(any(re.search(r'-settoken "[A-Za-z0-9+/=]+" -exit$', line) for line in lines), lines)

    def test_a_release_dump_maps_to_functions_with_its_debug_file(self):
        program = self.path("x86", "NebrixDiskSetup.exe")
        os.makedirs(os.path.dirname(program))
        shutil.copyfile(PROGRAMS["x86"], program)
        service = self.serve_built_in(rules=[{"path": "/share/dist/NebrixDisk30Setup_x64.exe", "chunk": 4096,
                                              "chunk_delay_ms": 60}])
        setup = subprocess.Popen(trusting(self.bundle, [WINE_RUN, program, "-silent", "-nosendtelemetry"]),
                                 env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(setup.kill)
        deadline = time.monotonic() + 60
        while not any("NebrixDisk30Setup" in r["path"] for r in service.requests()):
            self.assertLess(time.monotonic(), deadline, "the download began")
            time.sleep(0.1)
        time.sleep(1)
        self.assertEqual(subprocess.run([WINE_RUN, NXFAULT, "NebrixDiskSetup.exe"], env=self.env).returncode, 0)
        self.assertNotEqual(setup.wait(timeout=300), 0)
        dumps = [name for name in os.listdir(product_folder()) if name.endswith(".dmp")]
        self.assertEqual(len(dumps), 1, dumps)
        dump = Minidump(os.path.join(product_folder(), dumps[0]))
        self.assertEqual(dump.exception()[1], ACCESS_VIOLATION)
        base, size = next((m[1], m[2]) for m in dump.modules() if m[0].endswith("\\NebrixDiskSetup.exe"))
        preferred = PeFile(program).image_base()
        addresses = sorted({word - 1 - base + preferred for _, context in dump.thread_contexts()
                            for word in dump.stack_words(context, 64 * 1024) if base < word <= base + size})
        named = set(functions(program, addresses, debug_file=PROGRAMS["x86"] + ".debug")) - {"??"}
        self.assertIn("main", named)
        self.assertTrue(any("::" in name for name in named), sorted(named))
        self.assertEqual(set(functions(program, addresses)) - {"??"}, set(), "the program itself has no names")

    def test_the_signing_script_time_stamps_through_a_service(self):
        unsigned = self.path("unsigned.exe")
        subprocess.run(["osslsigncode", "remove-signature", "-in", PROGRAMS["x86"], "-out", unsigned], check=True,
                       stdout=subprocess.DEVNULL)
        tsa = Service(self.sandbox, self.pki, "nebrix", [], [f"tsa:0:{self.pki}"])
        self.addCleanup(tsa.stop)
        stamped = self.path("stamped.exe")
        subprocess.run(trusting(self.bundle, [os.path.join(SOURCE, "scripts", "sign-windows"), unsigned, stamped,
                                              os.path.join(self.pki, "signer-chain.pem"),
                                              os.path.join(self.pki, "signer.key"),
                                              "--timestamp", tsa.url("tsa")]), check=True)
        self.assertEqual(len([r for r in tsa.requests() if r["method"] == "POST"]), 1)
        ossl, gate = self.verify(stamped)
        self.assertIn("Signature verification: ok", ossl.stdout, ossl.stdout + ossl.stderr)
        self.assertIn("Timestamp time:", ossl.stdout)
        self.assertEqual(gate, "result=0x0 lastError=0x0")


if __name__ == "__main__":
    unittest.main()
