"""The Windows signature gate (Authenticode through WinVerifyTrust, the
signer's chain checked as well) and the token protection (DPAPI), through
nxtrust.exe. Packages are copies of a small Windows program signed with
osslsigncode and the test PKI's certificates."""

import os
import shutil
import subprocess
import tempfile
import unittest

from wine_program import RECORDER_EXE, WINE_RUN, make_test_pki, windows_path

NXTRUST = os.environ["NXTRUST_EXE"]


def nxtrust(*args):
    done = subprocess.run([WINE_RUN, NXTRUST, *args], capture_output=True, timeout=60)
    return done.returncode, done.stdout.decode("utf-8").replace("\r\n", "\n").splitlines()


class SignatureGateTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="nebrix-trust-")
        cls.pki = make_test_pki(os.path.join(cls.folder, "pki"))
        shutil.copyfile(RECORDER_EXE, cls.package("unsigned"))
        for name in ("signer", "foreign-signer", "distrusted", "nocodesign", "nousage", "restricted-chain",
                     "weak-signer"):
            cls.sign(name, name)
        with open(cls.package("signer"), "rb") as signed:
            data = bytearray(signed.read())
        data[5000] ^= 1  # inside the program's code
        with open(cls.package("tampered"), "wb") as out:
            out.write(data)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    @classmethod
    def package(cls, name):
        return os.path.join(cls.folder, name + ".exe")

    @classmethod
    def sign(cls, certificate, name, stamp=None):
        """Signs as CERTIFICATE (NAME-chain: with the CAs in that file);
        STAMP = (time-stamping certificate, unix time) adds an RFC 3161
        time-stamp token."""
        options = []
        if stamp:
            options = ["-TSA-certs", os.path.join(cls.pki, stamp[0] + ".pem"),
                       "-TSA-key", os.path.join(cls.pki, stamp[0] + ".key"), "-TSA-time", str(stamp[1])]
        if os.path.exists(cls.package(name)):
            os.remove(cls.package(name))
        subprocess.run(["osslsigncode", "sign", "-certs", os.path.join(cls.pki, certificate + ".pem"),
                        "-key", os.path.join(cls.pki, certificate.replace("-chain", "") + ".key"), *options, "-in", RECORDER_EXE,
                        "-out", cls.package(name)], check=True, stdout=subprocess.DEVNULL)

    def verify(self, name, *options, trust=True):
        args = ["verify", windows_path(self.package(name)), *options]
        if trust:
            args += ["--anchors", windows_path(os.path.join(self.pki, "signing-root.pem")),
                     "--distrusted", windows_path(os.path.join(self.pki, "distrusted.pem"))]
        code, lines = nxtrust(*args)
        self.assertEqual(code, 0)
        return lines

    def test_each_package_gets_its_verdict_and_log_line(self):
        path = lambda name: windows_path(self.package(name))
        cases = [
            ("signer", "0x0", f'VerifyEmbeddedSignature: The file "{path("signer")}" is signed and the signature '
                              "was verified."),
            ("unsigned", "0x800b0100", f'VerifyEmbeddedSignature: The file "{path("unsigned")}" is not signed. '
                                       "Error: 0x800b0100."),
            ("tampered", "0x80096010", f"VerifyEmbeddedSignature for file '{path('tampered')}': Error is: "
                                       "0x80096010."),
            # Wine's provider answers 0 here; the chain's own status says why not.
            ("foreign-signer", "0x800b0109", f"VerifyEmbeddedSignature for file '{path('foreign-signer')}': "
                                             "Error is: 0x800b0109."),
            ("distrusted", "0x800b0111", "VerifyEmbeddedSignature: The signature is present, but specifically "
                                         "disallowed."),
            ("nocodesign", "0x800b0110", f"VerifyEmbeddedSignature for file '{path('nocodesign')}': Error is: "
                                         "0x800b0110."),
            # Usages combine along the chain: no usage extension means any
            # use, a CA kept to server authentication cannot vouch for code.
            ("nousage", "0x0", f'VerifyEmbeddedSignature: The file "{path("nousage")}" is signed and the '
                               "signature was verified."),
            ("restricted-chain", "0x800b0110", f"VerifyEmbeddedSignature for file '{path('restricted-chain')}': "
                                               "Error is: 0x800b0110."),
            # Signed with MD5: a weak signature (Windows says so in the
            # chain's status, Wine does not).
            ("weak-signer", "0x80090008", f"VerifyEmbeddedSignature for file '{path('weak-signer')}': Error is: "
                                          "0x80090008."),
        ]
        for name, result, line in cases:
            with self.subTest(package=name):
                self.assertEqual(self.verify(name), [f"result={result} lastError={result}", line])

    def test_a_signature_stamped_while_its_certificate_was_valid_outlives_it(self):
        # The signer's certificate was valid in 2020 only. Its chain is
        # judged when a valid time-stamp says the signature was made, else
        # now; the stamp's own authority must be trusted then, for stamping.
        june_2020, june_2022 = 1590969600, 1654041600
        cases = [
            ("no stamp", None, "0x800b0101"),
            ("stamped in 2020", ("tsa", june_2020), "0x0"),
            ("stamped after the certificate ran out", ("tsa", june_2022), "0x800b0101"),
            ("stamped by an authority nobody trusts", ("foreign-tsa", june_2020), "0x800b0101"),
        ]
        for case, stamp, result in cases:
            with self.subTest(case):
                self.sign("expired-signer", "expired", stamp)
                self.assertEqual(self.verify("expired")[0], f"result={result} lastError={result}")

    def test_a_signer_in_the_systems_disallowed_store_is_distrusted(self):
        signer = windows_path(os.path.join(self.pki, "signer.pem"))
        self.assertEqual(nxtrust("disallow", signer)[0], 0)
        self.addCleanup(nxtrust, "allow", signer)
        self.assertEqual(self.verify("signer", trust=False)[1],
                         "VerifyEmbeddedSignature: The signature is present, but specifically disallowed.")
        self.assertEqual(nxtrust("allow", signer)[0], 0)
        self.assertEqual(self.verify("signer")[0], "result=0x0 lastError=0x0")

    def test_trust_comes_from_the_configured_anchor(self):
        self.assertEqual(self.verify("signer", trust=False)[0], "result=0x800b0109 lastError=0x800b0109")

    def test_an_open_file_is_checked_through_its_handle(self):
        self.assertEqual(self.verify("signer", "--handle")[0], "result=0x0 lastError=0x0")
        self.assertEqual(self.verify("tampered", "--handle")[0], "result=0x80096010 lastError=0x80096010")


class TokenProtectionTest(unittest.TestCase):
    def test_a_token_comes_back_only_from_its_own_text(self):
        token = "tok-Привет/+="
        first = nxtrust("protect", token)
        second = nxtrust("protect", token)
        self.assertEqual((first[0], second[0]), (0, 0))
        self.assertNotEqual(first[1], second[1], "the system adds randomness")
        for text in (first[1][0], second[1][0]):
            self.assertRegex(text, r"^[A-Za-z0-9+/]+=*$")
            self.assertEqual(nxtrust("unprotect", text), (0, [token]))
        text = first[1][0]
        at = len(text) - 12  # inside the blob's signature
        damaged = text[:at] + ("A" if text[at] != "A" else "B") + text[at + 1:]
        for text in (damaged, text[:24], "not base64!"):
            with self.subTest(text=text):
                self.assertEqual(nxtrust("unprotect", text), (1, ["error=CryptUnprotectData failed with error 13."]))


if __name__ == "__main__":
    unittest.main()
