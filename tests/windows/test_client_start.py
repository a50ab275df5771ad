"""-retranslate starts the client the registry names, with the token and
-exit; a client that is missing or a value that is not a path ends with 1
and starts nothing. The program's values are those of the registry's 64-bit
view, also for the 32-bit program on 64-bit Windows."""

import unittest

from wine_program import PRODUCT_KEY, ProgramTest, reg_add, reg_query, windows_path

MACHINE_KEY = r"HKLM\Software\Nebrix\Nebrix.Disk.2"


class RetranslateTest(ProgramTest):
    def setUp(self):
        super().setUp()
        self.client = self.recorder_copy("Nebrix Disk/Nebrix.Disk.exe")

    def test_the_client_receives_the_token_and_exit(self):
        cases = [
            (["-settoken", "abc"], ' -settoken "abc" -exit'),
            (["-settoken", 'a "quoted" token\\'], ' -settoken "a \\"quoted\\" token\\\\" -exit'),
            ([], " -exit"),
        ]
        reg_add(PRODUCT_KEY, "SyncManPath", "REG_SZ", windows_path(self.client))
        for args, tail in cases:
            with self.subTest(args=args):
                run = self.run_setup("-retranslate", *args, "-nosendtelemetry")
                self.assertEqual(run.exit_code, 0)
                self.assertEqual(self.recorded(self.client, wait=10)[-1], f'"{windows_path(self.client)}" {tail}')
        self.assertEqual(len(self.recorded(self.client)), len(cases))
        self.assertIsNone(reg_query(PRODUCT_KEY, "ShowWizard"), "the licence was not accepted here")

    def test_the_machines_client_comes_first_and_the_licence_is_noted(self):
        other = self.recorder_copy("user/Nebrix.Disk.exe")
        reg_add(PRODUCT_KEY, "SyncManPath", "REG_SZ", windows_path(other))
        reg_add(MACHINE_KEY, "SyncManPath", "REG_SZ", windows_path(self.client))
        run = self.run_setup("-retranslate", "-settoken", "t", "-nolicence", "-nosendtelemetry")
        self.assertEqual(run.exit_code, 0)
        self.assertEqual(len(self.recorded(self.client, wait=10)), 1)
        self.assertEqual(self.recorded(other), [])
        self.assertEqual(reg_query(PRODUCT_KEY, "ShowWizard"), "licenced", "written before the client starts")

    def test_the_machine_values_are_those_of_the_64_bit_view(self):
        # Written by the program (a silent setup with -dstr), where 64-bit
        # programs and the client look, not under Wow6432Node.
        run = self.run_setup("-silent", "-dstr", "beta", "-nosendtelemetry")
        self.assertEqual(run.exit_code, 1, "no server answers")
        self.assertEqual(reg_query(MACHINE_KEY, "TempUpdateChannel"), "beta")
        self.assertIsNone(reg_query(MACHINE_KEY, "TempUpdateChannel", view=32))
        # Read there too: a client named only in the 64-bit view is found.
        reg_add(MACHINE_KEY, "SyncManPath", "REG_SZ", windows_path(self.client))
        self.assertIsNone(reg_query(MACHINE_KEY, "SyncManPath", view=32))
        self.assertEqual(self.run_setup("-retranslate", "-nosendtelemetry").exit_code, 0)
        self.assertEqual(len(self.recorded(self.client, wait=10)), 1)

    def test_a_client_that_cannot_start_ends_with_one(self):
        missing = windows_path(self.path("gone", "Nebrix.Disk.exe"))
        cases = [
            ("REG_SZ", missing, "the program is not there", True),
            ("REG_SZ", "", "an empty path", True),
            ("REG_BINARY", "5a003a005c00", "a value that is not text", False),
            ("REG_DWORD", "7", "a number", False),
            ("REG_SZ", "C:\\" + "x" * 30000 + ".exe", "a path longer than any the system opens", True),
        ]
        for kind, data, why, started in cases:
            with self.subTest(why=why):
                self.forget_product()
                reg_add(PRODUCT_KEY, "SyncManPath", kind, data)
                run = self.run_setup("-retranslate", "-settoken", "abc")
                self.assertEqual(run.exit_code, 1)
                self.assertEqual(run.err, "")
                # A text value is tried and its failure logged; any other
                # kind of value names no client at all.
                self.assertEqual("RunSetup exception: LauncherException\r\n" in self.log(), started, self.log())
        self.assertEqual(self.recorded(self.client), [])


if __name__ == "__main__":
    unittest.main()
