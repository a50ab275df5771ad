"""The Windows HTTP client (WinHTTP) against the test service over HTTPS on
localhost: what its caller sees and what the server received.

The test PKI is made afresh (scripts/make-test-pki). Wine trusts only the
host's bundle of roots, so each exchange runs in a private mount namespace
where a bundle that also holds the test root is mounted over the host's
(the machine's own bundle is never changed). nxhttp.exe makes one exchange
through the client and prints what it returned."""

import os
import shutil
import subprocess
import tempfile
import unittest

from tls_servers import CertificateServer, TrickleServer
from wine_program import (WINE_RUN, Service, can_make_namespaces, forget_root, make_bundle, make_test_pki,
                          trusting, windows_path)

NXHTTP = os.environ["NXHTTP_EXE"]
BODY = bytes(range(256)) * 1200  # 307,200 bytes: more than three chunks


def parse(output):
    """nxhttp's lines as a dict; "request"/"read" lines repeated per round."""
    result = {"rounds": []}
    for line in output.splitlines():
        if line.startswith("request="):
            sent, status = line.split()
            result["rounds"].append({"request": sent == "request=1", "status": int(status.split("=")[1])})
        elif line.startswith("read="):
            read, size = line.split()
            result["rounds"][-1].update(read=read == "read=1", bytes=int(size.split("=")[1]))
        elif line.startswith("header "):
            name, value = line[len("header "):].split("=", 1)
            result["rounds"][-1].setdefault("headers", {})[name] = value
        elif line.startswith("body="):
            result["rounds"][-1]["body"] = line[len("body="):]
        elif "=" in line:
            key, value = line.split("=", 1)
            result[key] = value
    result.setdefault("error", "")
    result["ms"] = int(result.get("ms", -1))
    return result


@unittest.skipUnless(can_make_namespaces(), "needs root for a private mount namespace (unshare -m)")
class HttpClientTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="nebrix-http-")
        cls.pki = make_test_pki(os.path.join(cls.folder, "pki"))
        cls.bundle = make_bundle(os.path.join(cls.folder, "bundle.crt"), os.path.join(cls.pki, "root.pem"))
        os.makedirs(os.path.join(cls.folder, "dist"))
        os.makedirs(os.path.join(cls.folder, "logs"))
        with open(os.path.join(cls.folder, "dist", "package.bin"), "wb") as out:
            out.write(BODY)

    @classmethod
    def tearDownClass(cls):
        cls.forget_test_root()
        shutil.rmtree(cls.folder, ignore_errors=True)

    @classmethod
    def forget_test_root(cls):
        forget_root(os.path.join(cls.pki, "root.pem"))

    def serve(self, certificate="nebrix", rules=()):
        service = Service(self.folder, self.pki, certificate, list(rules),
                          [f"dist:0:{os.path.join(self.folder, 'dist')}", f"logs:0:{os.path.join(self.folder, 'logs')}"])
        self.addCleanup(service.stop)
        return service

    def exchange(self, base, path, *options, trusted=True, pins=True):
        args = [NXHTTP, base, path, *options]
        if pins:
            args += ["--pins", windows_path(os.path.join(self.pki, "issuing.pem"))]
        run = [WINE_RUN, *args]
        if trusted:
            run = trusting(self.bundle, run)
        env = dict(os.environ)
        env.pop("DISPLAY", None)
        done = subprocess.run(run, capture_output=True, timeout=120, env=env)
        self.assertEqual(done.returncode, 0, done.stderr)
        return parse(done.stdout.decode("utf-8", "replace"))

    def test_a_download_through_a_pinned_issuer(self):
        service = self.serve()
        got = self.exchange(service.url(), "package.bin", "--header-name", "Content-Length", "--repeat", "2")
        self.assertEqual(got["rounds"], [
            {"request": True, "status": 200, "headers": {"Content-Length": str(len(BODY))}, "read": True,
             "bytes": len(BODY)}] * 2)
        self.assertEqual(got["error"], "")
        requests = service.requests()
        self.assertEqual([r["path"] for r in requests], ["/package.bin"] * 2)
        self.assertEqual(requests[0]["headers"]["User-Agent"], "nxdisk")

    def test_a_resumed_download_and_answers_of_every_status(self):
        service = self.serve(rules=[{"path": "/missing", "status": 404, "body": "not here"}])
        resumed = self.exchange(service.url(), "package.bin", "--headers", "Range: bytes=1000-\\r\\n")
        self.assertEqual(resumed["rounds"], [{"request": True, "status": 206, "read": True, "bytes": len(BODY) - 1000}])
        self.assertEqual(service.requests()[0]["headers"]["Range"], "bytes=1000-")
        missing = self.exchange(service.url(), "missing", "--memory", "--print-body")
        self.assertEqual(missing["rounds"], [{"request": True, "status": 404, "read": True, "bytes": 8,
                                              "body": "not here"}])

    def test_a_body_goes_out_with_its_headers(self):
        service = self.serve()
        got = self.exchange(service.url("logs"), "store_log", "--verb", "PUT", "--headers",
                            "X-Filename: report.zip", "--body", "zip bytes", "--memory", "--no-check", pins=False)
        self.assertEqual(got["rounds"][0]["status"], 200)
        with open(os.path.join(self.folder, "logs", "report.zip"), "rb") as stored:
            self.assertEqual(stored.read(), b"zip bytes")

    def test_a_body_shorter_or_longer_than_announced(self):
        service = self.serve(rules=[
            {"path": "/package.bin", "close_after": 50000, "times": 1},
            {"path": "/package.bin", "content_length": len(BODY) + 5000, "times": 1},
            {"path": "/package.bin", "content_length": 10, "times": 1},
        ])
        cut = self.exchange(service.url(), "package.bin", "--timeout", "2000")
        self.assertEqual(cut["rounds"], [{"request": True, "status": 200, "read": False, "bytes": 50000}],
                         "what arrived stays delivered")
        self.assertEqual(cut["error"], "WinHttpQueryDataAvailable failed with error [12030].")
        longer = self.exchange(service.url(), "package.bin", "--timeout", "2000")
        self.assertEqual(longer["rounds"][0]["read"], False, "announced more than it sent, then closed")
        self.assertEqual(longer["rounds"][0]["bytes"], len(BODY))
        shorter = self.exchange(service.url(), "package.bin", "--memory")
        self.assertEqual(shorter["rounds"], [{"request": True, "status": 200, "read": True, "bytes": 10}],
                         "bytes beyond the announced length are not part of the body")

    def test_a_server_that_fails_the_pin_check_receives_no_request(self):
        cases = [
            ("plain", "Certificate subject name is not Nebrix."),
            ("unpinned", "CheckPublicKeys for for Nebrix CA certificate return False."),
            ("selfsigned", "Cannot retrive issuer's certificate for validation."),
        ]
        for certificate, message in cases:
            with self.subTest(certificate=certificate):
                service = self.serve(certificate)
                got = self.exchange(service.url(), "package.bin")
                self.assertEqual(got["rounds"], [{"request": False, "status": 0}])
                self.assertEqual(got["error"], "WinHttpSendRequest requestHeaders [] requestBodyLength [0] failed "
                                               f"with error [12017]. Previous error: {message}")
                self.assertEqual(service.requests(), [])
        # The word in capitals passes; without the check any server does.
        self.assertTrue(self.exchange(self.serve("upper").url(), "package.bin")["rounds"][0]["read"])
        self.assertTrue(self.exchange(self.serve("plain").url(), "package.bin", "--no-check")["rounds"][0]["read"])

    def test_a_server_under_a_root_nobody_trusts_receives_no_request(self):
        self.forget_test_root()
        service = self.serve()
        got = self.exchange(service.url(), "package.bin", trusted=False)
        self.assertEqual(got["rounds"], [{"request": False, "status": 0}])
        # Wine's code for an untrusted chain (Windows gives 12175).
        self.assertRegex(got["error"], r"^WinHttpSendRequest requestHeaders \[\] requestBodyLength \[0\] failed "
                                       r"with error \[(12157|12175)\]\.$")
        self.assertEqual(service.requests(), [])

    def test_failures_accumulate_newest_first(self):
        got = self.exchange("https://localhost:9/", "a", "--repeat", "2", pins=False)
        first = "WinHttpSendRequest requestHeaders [] requestBodyLength [0] failed with error [12029]."
        self.assertEqual(got["error"], first + " Previous error: " + first)

    def test_the_bounds_of_a_transfer(self):
        service = self.serve(rules=[
            {"path": "/silent", "delay_ms": 60000},
            {"path": "/headers", "header_lines": 40, "header_delay_ms": 250},
            {"path": "/endless", "endless": True, "chunk": 16384},
            {"path": "/package.bin", "chunk": 10, "chunk_delay_ms": 400},
        ])
        # Each ends long before the server would have (a minute of silence,
        # or a body without end): the bound, not the server, ends it.
        cases = [
            # what, arguments, the error's end, it ended before (ms)
            ("closed from another thread", ["silent", "--cancel-after", "1000"],
             "WinHttpSendRequest requestHeaders [] requestBodyLength [0] failed with error [12017].", 30000),
            # Wine's code for a time-out (Windows gives 12002).
            ("a server that keeps silent", ["silent", "--timeout", "1500"], "failed with error [10060].", 30000),
            ("headers that never end", ["headers", "--timeout", "1000", "--header-deadline", "2000"],
             "failed with error [12002].", 30000),
            ("a body without end, in memory", ["endless", "--memory"],
             "WinHttpQueryDataAvailable failed with error [12030]. Previous error: The body is larger than 1048576 "
             "bytes.", 30000),
            ("a body that trickles", ["package.bin", "--rate", "1000", "2000"],
             "WinHttpQueryDataAvailable failed with error [12002].", 30000),
        ]
        for what, args, error, before in cases:
            with self.subTest(what=what):
                got = self.exchange(service.url(), *args, "--no-check", pins=False)
                self.assertTrue(got["error"].startswith(error) or got["error"].endswith(error), got["error"])
                self.assertLess(got["ms"], before)
                if what == "a body that trickles":
                    # What came before the failure was delivered.
                    self.assertEqual(got["rounds"][0]["read"], False)
                    self.assertGreater(got["rounds"][0]["bytes"], 0)


    def test_a_trickled_handshake_holds_a_request_no_longer_than_its_deadline(self):
        # The server announces a 16,000-byte record and sends a byte of it
        # every 2.5 s: each wait for a byte is short, the handshake endless.
        # Our own handshake (before a pinned request) and WinHTTP's both end
        # by the request's deadline (twice its 3 s time-out), or at once on
        # a cancel.
        server = TrickleServer()
        self.addCleanup(server.stop)
        cases = [
            # what, arguments, the error's end, it ended before (ms)
            ("our handshake", ["--timeout", "3000"], "failed with error [12002].", 15000),
            ("WinHTTP's handshake", ["--timeout", "3000", "--no-check"], "failed with error [12002].", 15000),
            ("cancelled from another thread", ["--timeout", "30000", "--cancel-after", "1000"],
             "failed with error [12017].", 10000),
        ]
        for what, args, error, before in cases:
            with self.subTest(what=what):
                got = self.exchange(server.url(), "package.bin", *args)
                self.assertTrue(got["error"].endswith(error), got["error"])
                self.assertLess(got["ms"], before)

    def test_a_request_goes_only_over_a_connection_whose_certificate_was_checked(self):
        # A server that drops the connection our check makes and shows an
        # unpinned certificate on the next: the request fails, and nothing
        # reaches the server.
        server = CertificateServer(self.pki, ["unpinned"], drop_first=True)
        self.addCleanup(server.stop)
        got = self.exchange(server.url(), "package.bin")
        self.assertEqual(got["rounds"], [{"request": False, "status": 0}])
        self.assertEqual(got["error"], "WinHttpSendRequest requestHeaders [] requestBodyLength [0] failed with "
                                       "error [12030].")
        self.assertEqual(server.requests, [])

    def test_an_answer_over_an_unpinned_connection_is_never_used_though_wine_sends_the_request(self):
        # The pinned certificate on the connections our check makes, an
        # unpinned one on WinHTTP's. Windows stops the request when the
        # sending callback closes it; Wine sends it all the same (the
        # server's record shows it), so what remains is that the client
        # fails every such request and never delivers its answer.
        server = CertificateServer(self.pki, ["nebrix", "unpinned"])
        self.addCleanup(server.stop)
        got = self.exchange(server.url(), "package.bin", "--repeat", "3", "--print-body")
        self.assertEqual(got["rounds"], [{"request": False, "status": 0}] * 3)
        self.assertIn("CheckPublicKeys for for Nebrix CA certificate return False.", got["error"])
        self.assertEqual({number % 2 for number, _ in server.requests}, {0} if server.requests else set(),
                         "only WinHTTP's (unpinned) connections may have carried a request, under Wine")

    def test_a_redirect_from_a_pinned_server_is_not_followed(self):
        # To a host nobody checked: the answer is the redirect itself, the
        # other host hears nothing, and the next request goes where the
        # client was made for.
        elsewhere = self.serve("unpinned")
        service = self.serve(rules=[{"path": "/hop", "status": 302, "location": elsewhere.url() + "package.bin"}])
        got = self.exchange(service.url(), "hop", "--repeat", "2")
        self.assertEqual([r["status"] for r in got["rounds"]], [302, 302])
        self.assertEqual([r["path"] for r in service.requests()], ["/hop", "/hop"])
        self.assertEqual(elsewhere.requests(), [])


if __name__ == "__main__":
    unittest.main()
