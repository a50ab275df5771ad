"""The zip writers of both builds, minizip's in the Linux build and the
writer over zlib in the Windows build, against one table of cases; every
archive is read back by Python's zipfile (tools/nxzip writes them)."""

import os
import shutil
import struct
import subprocess
import tempfile
import unittest
import zipfile

from wine_program import WINE_RUN, can_make_namespaces, windows_path

LINUX_NXZIP = os.path.join(os.environ.get("NEBRIX_LINUX_BUILD", ""), "nxzip")
WINDOWS_NXZIP = os.path.join(os.environ["NEBRIX_WINDOWS_BUILD"], "nxzip.exe")

ENTRIES = [
    ("2026-12-12_10-05_Win_abc_9990_def.zip\\NebrixDiskSetup.log", b"line one\r\nline two\r\n"),
    ("dir\\sub\\x.dmp", os.urandom(3 << 20)),  # more than one deflate block, incompressible
    ("Диск\\заметки.log", b"a" * 100_000),
    ("~uid", b"\0\1\2\3"),
    ("empty.gz", b""),
]


class Writer:
    def __init__(self, name, argv, to_path):
        self.name, self.argv, self.to_path = name, argv, to_path

    def stop_wine(self):
        if self.argv[0] == WINE_RUN:
            subprocess.run([WINE_RUN, "--stop"])

    def write(self, archive, entries, folder, close=False, namespace=None):
        """Writes ARCHIVE with ENTRIES [(name, data)]; the exit code and what
        nxzip printed. NAMESPACE: a shell command run first, in a private
        mount namespace of the writer's own."""
        argv = [*self.argv, self.to_path(archive)] + (["--close"] if close else [])
        for i, (name, data) in enumerate(entries):
            source = os.path.join(folder, f"data-{i}")
            with open(source, "wb") as out:
                out.write(data)
            argv += [name, self.to_path(source)]
        if namespace:
            argv = ["unshare", "-m", "sh", "-c", namespace + ' && exec "$@"', "sh", *argv]
            # Wine's server opens the files: one started inside the namespace.
            self.stop_wine()
        # Wine passes the command line on in the locale's character set.
        env = dict(os.environ, LC_ALL="C.UTF-8")
        env.pop("DISPLAY", None)
        done = subprocess.run(argv, capture_output=True, env=env, timeout=120)
        if namespace:
            self.stop_wine()
        return done.returncode, done.stdout.decode("utf-8", "replace").strip()


def writers():
    found = [Writer("windows", [WINE_RUN, WINDOWS_NXZIP], windows_path)]
    if os.path.exists(LINUX_NXZIP):
        found.append(Writer("linux", [LINUX_NXZIP], lambda path: path))
    return found


def raw_name(info):
    """The bytes of an entry's name (zipfile decodes names without the UTF-8
    flag as code page 437)."""
    return info.filename.encode("utf-8" if info.flag_bits & 0x800 else "cp437")


class ZipArchiveTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.mkdtemp(prefix="nebrix-zip-")
        self.addCleanup(shutil.rmtree, self.folder, True)

    def path(self, *names):
        return os.path.join(self.folder, *names)

    def test_entries_read_back_as_written_with_zero_dates_and_no_utf8_flag(self):
        os.makedirs(self.path("Отчёты"))
        for writer in writers():
            for close in (False, True):
                with self.subTest(writer=writer.name, close=close):
                    # The folder names Cyrillic too: the path reaches the file intact.
                    archive = self.path("Отчёты", f"{writer.name}-{close} архив.zip")
                    self.assertEqual(writer.write(archive, ENTRIES, self.folder, close=close), (0, "ok"))
                    with zipfile.ZipFile(archive) as zip_file, open(archive, "rb") as raw:
                        self.assertIsNone(zip_file.testzip(), "every CRC matches")
                        infos = zip_file.infolist()
                        self.assertEqual([raw_name(i) for i in infos], [n.encode() for n, _ in ENTRIES],
                                         "backslashes and bytes stay as given")
                        for info, (_, data) in zip(infos, ENTRIES):
                            self.assertEqual(zip_file.read(info), data)
                            self.assertEqual(info.compress_type, zipfile.ZIP_DEFLATED)
                            self.assertEqual(info.flag_bits & 0x800, 0, "no UTF-8 flag")
                            self.assertEqual(info.date_time, (1980, 0, 0, 0, 0, 0), "central date and time 0")
                            raw.seek(info.header_offset)
                            local = raw.read(30)
                            self.assertEqual(local[:4], b"PK\3\4")
                            self.assertEqual(struct.unpack_from("<HH", local, 10), (0, 0), "local date and time 0")

    def test_no_entries_still_make_a_valid_archive(self):
        for writer in writers():
            with self.subTest(writer=writer.name):
                archive = self.path(f"{writer.name}-empty.zip")
                self.assertEqual(writer.write(archive, [], self.folder), (0, "ok"))
                self.assertEqual(os.path.getsize(archive), 22, "the end record alone")
                with zipfile.ZipFile(archive) as zip_file:
                    self.assertEqual(zip_file.infolist(), [])

    def test_an_archive_that_cannot_be_made_is_an_error_and_nothing_is_written_over(self):
        with open(self.path("taken.zip"), "wb") as out:
            out.write(b"an older file of that name")
        os.makedirs(self.path("folder.zip"))
        for writer in writers():
            for name in ("missing folder/x.zip", "taken.zip", "folder.zip"):
                with self.subTest(writer=writer.name, name=name):
                    self.assertEqual(writer.write(self.path(name), ENTRIES[:1], self.folder),
                                     (1, "ZipArchiveException: zipOpen failed."))
        with open(self.path("taken.zip"), "rb") as taken:
            self.assertEqual(taken.read(), b"an older file of that name")
        self.assertEqual(os.listdir(self.path("folder.zip")), [])

    @unittest.skipUnless(can_make_namespaces(), "needs root for a small file system of its own")
    def test_what_the_disk_cannot_hold_is_an_error(self):
        # A file system of 64 KiB: the 1 MiB entry fails while it is written
        # or, with data still buffered, at the close; never "ok".
        full = self.path("full")
        os.makedirs(full)
        for writer in writers():
            for close in (False, True):
                with self.subTest(writer=writer.name, close=close):
                    code, said = writer.write(os.path.join(full, "x.zip"), [("x.dmp", os.urandom(1 << 20))],
                                              self.folder, close=close,
                                              namespace=f"mount -t tmpfs -o size=64k none '{full}'")
                    self.assertEqual(code, 1, said)
                    self.assertIn(said, ["ZipArchiveException: zipWriteInFileInZip failed.",
                                         "ZipArchiveException: zipClose failed."])


if __name__ == "__main__":
    unittest.main()
