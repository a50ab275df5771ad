"""The activity file of the Windows program, read and written with real
Boost.Serialization on the Linux side (the Linux build's nxactivity): what
Boost wrote, the program adds to; what the program wrote, Boost reads."""

import os
import subprocess
import unittest

from wine_program import ProgramTest, product_folder

LINUX_BUILD = os.environ.get("NEBRIX_LINUX_BUILD", "")
NXACTIVITY = os.path.join(LINUX_BUILD, "nxactivity")
LARGEST = 2**31 - 1
# A silent upgrade that keeps its activities: the setup begins (28253), it
# is an upgrade (28351) and silent (28361), the engine fails (28369: no
# server answers) and the run failed (28406).
RUN_ARGS = ("-nosendtelemetry", "-silent", "-upgrade")
RUN_COUNTS = {"28253": 1, "28351": 1, "28361": 1, "28369": 1, "28406": 1}


def boost_write(path, *items):
    subprocess.run([NXACTIVITY, "write", path, *items], check=True)


def boost_read(path):
    """The items Boost reads from PATH: counters as ints, texts as str,
    flags as None."""
    out = subprocess.run([NXACTIVITY, "read", path], check=True, capture_output=True).stdout.decode("utf-8")
    items = {}
    for line in out.splitlines():
        if "=" in line:
            name, text = line.split("=", 1)
            items[name] = text
        elif ":" in line:
            name, count = line.rsplit(":", 1)
            items[name] = int(count)
        else:
            items[line] = None
    return items


@unittest.skipUnless(os.access(NXACTIVITY, os.X_OK), "needs a Linux build's nxactivity (NEBRIX_LINUX_BUILD)")
class ActivityFileTest(ProgramTest):
    def write_activity_file(self, data):
        os.makedirs(product_folder(), exist_ok=True)
        with open(self.activity_file(), "wb") as out:
            out.write(data)

    def test_a_run_counts_its_activities_into_a_file_boost_reads(self):
        run = self.run_setup(*RUN_ARGS)
        self.assertEqual(run.exit_code, 1)
        self.assertEqual(boost_read(self.activity_file()), RUN_COUNTS)

    def test_what_boost_wrote_the_program_adds_to(self):
        os.makedirs(product_folder(), exist_ok=True)
        boost_write(self.activity_file(), f"28253:{LARGEST - 1}", f"28351:{LARGEST}", "28406:7", "28500",
                    "src=Привет, світ ✓", "exp-X=experiment2-hide-browser-manager", "empty=")
        self.run_setup(*RUN_ARGS)
        self.assertEqual(boost_read(self.activity_file()), {
            "28253": LARGEST,             # one more
            "28351": LARGEST,             # stays at the largest 32-bit count
            "28361": 1, "28369": 1,       # new
            "28406": 8,
            "28500": None,                # a flag stays a flag
            "src": "Привет, світ ✓",      # the file's texts are kept as written
            "exp-X": "experiment2-hide-browser-manager",
            "empty": "",
        })

    def test_a_damaged_file_gives_what_could_be_read(self):
        os.makedirs(product_folder(), exist_ok=True)
        boost_write(self.activity_file(), "28253:5", "28300:2", "src=partner-site")
        with open(self.activity_file(), "rb") as whole:
            written = whole.read()
        cut = written.index(b" 5 28300")  # after the first item
        cases = [
            (written[:cut], {"28253": 5}, "cut after the first item"),
            (written[:cut] + b" 5 283", {"28253": 5}, "cut inside the second"),
            (b"22 serialization::archive 99 0 0 3", {}, "a library version no reader knows"),
            (b"\x00\xff garbage \n" * 100, {}, "not an archive at all"),
            (b"22 serialization::archive 18 0 0 4000000000 0", {}, "a count no file can hold"),
            (b"", {}, "empty"),
        ]
        for data, kept, why in cases:
            with self.subTest(why=why):
                self.write_activity_file(data)
                run = self.run_setup(*RUN_ARGS)
                self.assertEqual(run.exit_code, 1)
                expected = dict(RUN_COUNTS)
                for name, count in kept.items():  # what the file held, and one more
                    expected[name] = expected.get(name, 0) + count
                self.assertEqual(boost_read(self.activity_file()), expected)

    def test_a_file_larger_than_an_activity_file_can_be_is_not_read(self):
        # More than 1 MiB: written over, as a file that is not ours.
        self.write_activity_file(b"22 serialization::archive 18 0 0 1 0 5 28253 2 9 0 " + b" " * (1 << 20))
        run = self.run_setup(*RUN_ARGS)
        self.assertEqual(run.exit_code, 1)
        self.assertEqual(boost_read(self.activity_file()), RUN_COUNTS)

    def test_activities_are_sent_and_kept_when_the_counter_refuses(self):
        os.makedirs(product_folder(), exist_ok=True)
        boost_write(self.activity_file(), "28300:2")
        self.run_setup("-silent")
        kept = boost_read(self.activity_file())
        self.assertEqual(kept["28300"], 2, "what could not be sent stays")
        self.assertEqual(kept["28253"], 1)


if __name__ == "__main__":
    unittest.main()
