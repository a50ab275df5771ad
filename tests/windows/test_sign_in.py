"""The sign-in hand-off of the Windows program under Wine: a tagged program
started with -startdisk exchanges the tag's key with the OAuth server (which
needs two more tries), protects the token with DPAPI and starts the client
with it; the client's text unprotects to the token (nxtrust.exe)."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

from wine_program import (PRODUCT_KEY, SETUP_EXE, WINE_RUN, ProgramTest, Run, Service, can_make_namespaces,
                          forget_root, make_bundle, make_test_pki, reg_add, reg_query, service_ini, trusting,
                          windows_path, wine)

LINUX_BUILD = os.environ.get("NEBRIX_LINUX_BUILD", "")
NXTAG = os.path.join(LINUX_BUILD, "nxtag")
NXTRUST = os.environ["NXTRUST_EXE"]
NOT_ACTIVATED = {"role": "oauth", "path": "/token", "status": 400,
                 "body": '{"error":"invalid_grant","error_description":"Code not activated"}'}


@unittest.skipUnless(can_make_namespaces(), "needs root for a private mount namespace (unshare -m)")
@unittest.skipUnless(os.access(NXTAG, os.X_OK), "needs a Linux build's nxtag (NEBRIX_LINUX_BUILD)")
class SignInTest(ProgramTest):
    @classmethod
    def setUpClass(cls):
        cls.shared = tempfile.mkdtemp(prefix="nebrix-signin-")
        cls.pki = make_test_pki(os.path.join(cls.shared, "pki"))
        cls.bundle = make_bundle(os.path.join(cls.shared, "bundle.crt"), os.path.join(cls.pki, "root.pem"))

    @classmethod
    def tearDownClass(cls):
        forget_root(os.path.join(cls.pki, "root.pem"))
        shutil.rmtree(cls.shared, ignore_errors=True)

    def tagged(self, json_text):
        """A copy of the program carrying the setup tag, as the distribution
        server hands it out."""
        path = self.path("NebrixDiskSetup.exe")
        subprocess.run([NXTAG, SETUP_EXE, path, json_text], check=True)
        return path

    def test_the_client_receives_a_token_it_can_unprotect(self):
        service = Service(self.sandbox, self.pki, "nebrix", [
            dict(NOT_ACTIVATED, times=2),
            {"role": "oauth", "path": "/token", "status": 200, "body": '{"access_token":"y0_secret"}'},
        ], ["oauth:0"])
        self.addCleanup(service.stop)
        service_ini(self.config, oauth_host=f"localhost:{service.ports['oauth']}", click_host="127.0.0.1:9")
        client = self.recorder_copy("client/Nebrix.Disk.exe")
        reg_add(PRODUCT_KEY, "SyncManPath", "REG_SZ", windows_path(client))
        # The browser the setup was downloaded with (recorded by the first
        # run) receives the activation page; a path with a blank is quoted.
        browser = self.recorder_copy("Program Files/Browser/browser.exe")
        reg_add(PRODUCT_KEY, "ParentBrowserPath", "REG_SZ", windows_path(browser))
        program = self.tagged('{"key":"code-42","nxuid":"dl","date":"2026-12-12","src":"web"}')

        run = Run(subprocess.run(trusting(self.bundle, [WINE_RUN, program, "-startdisk", "-nosendtelemetry"]),
                                 capture_output=True, env=self.env, timeout=120))
        self.assertEqual(run.exit_code, 0, self.log())
        requests = service.requests()
        self.assertEqual(len(requests), 3)
        self.assertIn("code=code-42", requests[0]["body"])
        lines = self.recorded(client, wait=10)
        self.assertEqual(len(lines), 2, lines)
        match = re.fullmatch(r'"(.+)"  -settoken "([A-Za-z0-9+/=]+)" -exit', lines[0])
        self.assertIsNotNone(match, lines[0])
        self.assertEqual(match.group(1), windows_path(client))
        self.assertEqual(lines[1], f'"{windows_path(client)}"  -aftersetup')
        unprotected = wine(NXTRUST, "unprotect", match.group(2))
        self.assertEqual(unprotected.stdout.decode().strip(), "y0_secret", "the client unprotects what it was given")
        self.assertEqual(reg_query(PRODUCT_KEY, "ALState"), "0x5")
        page = self.recorded(browser, wait=10)
        self.assertEqual(len(page), 1)
        self.assertRegex(page[0], rf'^"{re.escape(windows_path(browser))}" "https://[^" ]+\?code=code-42"$')
        self.assertIsNone(reg_query(PRODUCT_KEY, "ParentBrowserPath"), "forgotten once the client started")
        self.assertEqual(reg_query(PRODUCT_KEY, "SetupSrc"), "web")

    def test_the_shell_opens_the_activation_page_from_a_single_threaded_apartment(self):
        # Without the browser the setup came from, the system's default
        # browser shows the page, through the shell, which needs COM on the
        # calling thread. Wine's shell works without; its traces (+ole,
        # +exec) show what the program asked for on each thread.
        service = Service(self.sandbox, self.pki, "nebrix", [
            dict(NOT_ACTIVATED, times=1),
            {"role": "oauth", "path": "/token", "status": 200, "body": '{"access_token":"y0_secret"}'},
        ], ["oauth:0"])
        self.addCleanup(service.stop)
        service_ini(self.config, oauth_host=f"localhost:{service.ports['oauth']}", click_host="127.0.0.1:9")
        reg_add(PRODUCT_KEY, "SyncManPath", "REG_SZ", windows_path(self.recorder_copy("client/Nebrix.Disk.exe")))
        program = self.tagged('{"key":"code-42","nxuid":"dl","date":"2026-12-12","src":"web"}')
        env = dict(self.env, NEBRIX_WINEDEBUG="+ole,+exec")
        run = Run(subprocess.run(trusting(self.bundle, [WINE_RUN, program, "-startdisk", "-nosendtelemetry"]),
                                 capture_output=True, env=env, timeout=120))
        self.assertEqual(run.exit_code, 0, self.log())
        apartments, shell_threads = set(), set()
        for line in run.err.splitlines():
            thread = line.split(":", 1)[0]
            if re.search(r":trace:ole:CoInitializeEx (0x)?[0-9a-f]+, 0x2$", line):
                apartments.add(thread)
            elif ":trace:exec:ShellExecute" in line and "code=code-42" in line:
                self.assertIn(thread, apartments, "COM, single-threaded, on the thread that opens the page")
                shell_threads.add(thread)
        self.assertTrue(shell_threads, "the page went through the shell")


if __name__ == "__main__":
    unittest.main()
