"""The Windows program as a person runs it, from Linux through Wine.

Every test of tests/windows starts NebrixDiskSetup.exe through the build's
wine-run wrapper, in the build's Wine prefix, and looks at what the user
would see: the exit code, the log in the profile's Local AppData, the
activity file, the registry (read and written with Wine's own reg.exe) and
the programs it started (the recorder, tests/support/recorder_win.cpp).
The tests share the prefix's user, so CTest runs them one at a time; each
case starts without the product's keys and folders.
"""

import glob
import json
import os
import shutil
import subprocess
import tempfile
import time
import unittest

from release_fixture import write_config

WINE_RUN = os.environ["NEBRIX_WINE_RUN"]
SETUP_EXE = os.environ["NEBRIX_SETUP_EXE"]
RECORDER_EXE = os.environ["NXRECORDER_EXE"]
WINEPREFIX = os.environ["NEBRIX_WINEPREFIX"]

PRODUCT_KEY = r"HKCU\Software\Nebrix\Nebrix.Disk.2"
LOG_NAME = "NebrixDiskSetup.log"
ACTIVITY_NAME = "events_setup.dat"
# Telemetry and the servers at a port where nobody listens: refused at once.
UNREACHABLE = {
    "click_host": "127.0.0.1:9",
    "dist_test": "https://127.0.0.1:9/",
    "dist_production": "https://127.0.0.1:9/",
    "log_collection": "https://127.0.0.1:9/",
}


def make_test_pki(folder):
    """A throw-away PKI (scripts/make-test-pki) in FOLDER."""
    source = os.environ["NEBRIX_SOURCE_DIR"]
    subprocess.run([os.path.join(source, "scripts/make-test-pki"), folder], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return folder


HOST_BUNDLE = "/etc/ssl/certs/ca-certificates.crt"


def can_make_namespaces():
    """Whether a command can run where Wine trusts a test root: a private
    mount namespace (root only) with another bundle over the host's."""
    return os.geteuid() == 0 and shutil.which("unshare") is not None


def make_bundle(path, root_pem):
    with open(path, "wb") as out:
        for part in (HOST_BUNDLE, root_pem):
            with open(part, "rb") as source:
                out.write(source.read())
    return path


def trusting(bundle, argv):
    """ARGV run where Wine also trusts the roots of BUNDLE (the machine's own
    bundle is never changed)."""
    quoted = " ".join("'" + a.replace("'", "'\\''") + "'" for a in argv)
    return ["unshare", "-m", "sh", "-c", f"mount --bind '{bundle}' {HOST_BUNDLE} && exec {quoted}"]


def forget_root(root_pem):
    """Wine copies the roots it finds in the host's bundle into the prefix's
    registry, and they stay there: a test root is removed again."""
    fingerprint = subprocess.run(["openssl", "x509", "-in", root_pem, "-noout", "-fingerprint", "-sha1"],
                                 check=True, capture_output=True, text=True).stdout
    key = "HKLM\\Software\\Microsoft\\SystemCertificates\\Root\\Certificates\\" + \
        fingerprint.split("=", 1)[1].strip().replace(":", "")
    wine("reg", "delete", key, "/f")


def windows_path(path):
    """A Linux path as the Windows program sees it (drive Z: is the root)."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def wine(*args, env=None, timeout=60):
    return subprocess.run([WINE_RUN, *args], capture_output=True, env=env, timeout=timeout)


def local_app_data():
    users = [u for u in glob.glob(os.path.join(WINEPREFIX, "drive_c", "users", "*")) if not u.endswith("Public")]
    assert len(users) == 1, users
    return os.path.join(users[0], "AppData", "Local")


def product_folder():
    """Where the program keeps its log and activities."""
    return os.path.join(local_app_data(), "Nebrix", "Nebrix.Disk.2")


def reg_add(key, name, kind, data):
    result = wine("reg", "add", key, "/v", name, "/t", kind, "/d", data, "/f", "/reg:64")
    assert result.returncode == 0, (key, name, result.stderr)


def reg_query(key, name, view=64):
    """The value's data as reg.exe prints it, or None without it; VIEW 32
    reads the registry as a 32-bit program sees it by default."""
    result = wine("reg", "query", key, "/v", name, f"/reg:{view}")
    if result.returncode != 0:
        return None
    for line in result.stdout.decode("utf-8", "replace").splitlines():
        parts = line.split(None, 2)
        if parts and parts[0] == name:
            return parts[2] if len(parts) > 2 else ""
    return None


def service_ini(path, **values):
    """The built-in service configuration with some values replaced."""
    write_config(path, values)


class Service:
    """tools/nxservice over HTTPS with the test PKI's server certificate
    CERTIFICATE ("nebrix", "unpinned", ...), the given roles
    ("dist:0:FOLDER", "click:0", ...) and fault rules."""

    def __init__(self, folder, pki, certificate, rules, roles):
        self.folder = folder
        self.log = os.path.join(folder, f"requests-{certificate}.log")
        self.rules = os.path.join(folder, "rules.json")
        ready = os.path.join(folder, f"ready-{certificate}.json")
        for stale in (ready, self.log):
            if os.path.exists(stale):
                os.remove(stale)
        with open(self.rules, "w") as out:
            json.dump(rules, out)
        self.process = subprocess.Popen(
            ["python3", os.path.join(os.environ["NEBRIX_SOURCE_DIR"], "tools/nxservice/nxservice.py"),
             *[a for role in roles for a in ("--role", role)],
             "--cert", os.path.join(pki, f"server-{certificate}-chain.pem"),
             "--key", os.path.join(pki, f"server-{certificate}.key"),
             "--log", self.log, "--rules", self.rules, "--ready", ready])
        deadline = time.monotonic() + 20
        while not self.read_ports(ready):
            if time.monotonic() > deadline:
                raise RuntimeError("nxservice did not start")
            time.sleep(0.05)

    def read_ports(self, ready):
        try:
            with open(ready) as ports:
                self.ports = json.load(ports)
            return True
        except (OSError, ValueError):
            return False

    def url(self, role="dist"):
        return f"https://localhost:{self.ports[role]}/"

    def requests(self):
        if not os.path.exists(self.log):
            return []
        with open(self.log, encoding="utf-8") as log:
            return [json.loads(line) for line in log]

    def stop(self):
        self.process.kill()
        self.process.wait()


class Run:
    def __init__(self, completed):
        self.exit_code = completed.returncode
        self.out = completed.stdout.decode("utf-8", "replace")
        self.err = completed.stderr.decode("utf-8", "replace")


class ProgramTest(unittest.TestCase):
    """A sandbox folder, a service configuration that reaches nobody, and a
    profile without the product's keys and folders."""

    def setUp(self):
        self.sandbox = tempfile.mkdtemp(prefix="nebrix-wine-")
        self.addCleanup(shutil.rmtree, self.sandbox, True)
        self.config = self.path("svc.ini")
        service_ini(self.config, **UNREACHABLE)
        self.env = dict(os.environ, NEBRIX_SERVICE_CONFIG=windows_path(self.config))
        # No display: what these tests run shows no window.
        self.env.pop("DISPLAY", None)
        self.env.pop("WAYLAND_DISPLAY", None)
        self.forget_product()
        self.addCleanup(self.forget_product)

    def forget_product(self):
        for root in ("HKCU", "HKLM"):
            wine("reg", "delete", rf"{root}\Software\Nebrix", "/f", "/reg:64")
        shutil.rmtree(os.path.join(local_app_data(), "Nebrix"), ignore_errors=True)

    def path(self, *names):
        return os.path.join(self.sandbox, *names)

    def run_setup(self, *args, env=None, timeout=60, bundle=None):
        """The program with ARGS; with BUNDLE, where Wine trusts its roots."""
        if bundle is None:
            return Run(wine(SETUP_EXE, *args, env=env or self.env, timeout=timeout))
        argv = trusting(bundle, [WINE_RUN, SETUP_EXE, *args])
        return Run(subprocess.run(argv, capture_output=True, env=env or self.env, timeout=timeout))

    def log(self):
        with open(os.path.join(product_folder(), LOG_NAME), encoding="utf-8", newline="") as log:
            return log.read()

    def activity_file(self):
        return os.path.join(product_folder(), ACTIVITY_NAME)

    def recorder_copy(self, name):
        """A copy of the recorder under NAME in the sandbox; its record of
        command lines is NAME + ".args"."""
        path = self.path(name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        shutil.copyfile(RECORDER_EXE, path)
        return path

    @staticmethod
    def recorded(program, wait=0.0):
        """The command lines the recorder at PROGRAM was started with; waits
        up to WAIT seconds for the first."""
        deadline = time.monotonic() + wait
        while True:
            try:
                with open(program + ".args", encoding="utf-8") as record:
                    return record.read().splitlines()
            except FileNotFoundError:
                if time.monotonic() >= deadline:
                    return []
                time.sleep(0.05)
