"""A DLL that a web page leaves in the browser's download folder never runs
inside the program started from there.

Windows looks for a DLL in the program's folder first unless it is a
KnownDLL; Wine prefers its own built-in DLLs, unless told to prefer native
ones (WINEDLLOVERRIDES="name=n,b"), when it searches the way Windows does.
So: a copy of the program in a "Downloads" folder, beside it a planted DLL
for every DLL name the program uses that is not a KnownDLL (from its import
tables, normal and delay-load, and dbghelp, which it loads itself), each
exporting stubs for what the program takes from it and leaving a marker
file when it is loaded; Wine told to prefer those names from the program's
folder; a silent setup and the wizard run as usual, and no marker appears.

Names that Wine's own system DLLs import (its user32 imports version.dll and
zlib1.dll, which Windows' user32 does not) are loaded by Wine before the
program's first instruction, whatever the program does: those cannot be
told apart under Wine and are left out, by name.
"""

import os
import shutil
import subprocess
import tempfile
import unittest

from pe_file import PeFile
from test_silent_setup import INSTALLER_TAIL
from test_wizard import WizardDriver
from wine_program import SETUP_EXE, WINE_RUN, Run, can_make_namespaces, trusting

# The KnownDLLs of every Windows the program supports (7 SP1 to 11), and the
# DLL every process has before any other.
KNOWN_DLLS = {"advapi32", "comdlg32", "gdi32", "imm32", "kernel32", "msvcrt", "normaliz", "nsi", "ntdll", "ole32",
              "oleaut32", "psapi", "rpcrt4", "sechost", "setupapi", "shell32", "shlwapi", "user32", "wldap32",
              "ws2_32"}
# Loaded by the program itself, by name (the crash dumps' writer).
LOADED_BY_NAME = {"dbghelp": ["MiniDumpWriteDump"]}
WINE_DLLS = {"x86": "/usr/lib/i386-linux-gnu/wine/i386-windows", "x64": "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows"}
COMPILER = {"x86": "i686-w64-mingw32-gcc", "x64": "x86_64-w64-mingw32-gcc"}

PLANTED = r"""
#include <windows.h>
/* Leaves "<this DLL's path>.loaded" when the DLL is loaded into a process. */
BOOL WINAPI DllMain(HINSTANCE self, DWORD reason, LPVOID reserved) {
  (void)reserved;
  if (reason == DLL_PROCESS_ATTACH) {
    wchar_t path[MAX_PATH + 8];
    DWORD length = GetModuleFileNameW(self, path, MAX_PATH);
    lstrcpyW(path + length, L".loaded");
    CloseHandle(CreateFileW(path, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL));
  }
  return TRUE;
}
int planted_stub(void) { return 0; }
"""


def used_dlls(program):
    """{name: [function...]} of every DLL the program uses, without ".dll"."""
    pe = PeFile(program)
    used = {}
    for table in (pe.imports(), pe.delay_imports()):
        for dll, names in table.items():
            used.setdefault(dll[:-4], []).extend(n for n in names if not n.startswith("#"))
    for dll, names in LOADED_BY_NAME.items():
        used.setdefault(dll, []).extend(names)
    return used


def loaded_by_wine(program):
    """The names that Wine's own system DLLs import, following them from the
    KnownDLLs the program imports at load time: Wine loads those before the
    program runs, where Windows' KnownDLLs import none of them."""
    folder = WINE_DLLS[PeFile(program).machine]
    pending = [d[:-4] for d in PeFile(program).imports() if d[:-4] in KNOWN_DLLS]
    seen, imported = set(), set()
    while pending:
        name = pending.pop()
        if name in seen:
            continue
        seen.add(name)
        path = os.path.join(folder, name + ".dll")
        if os.path.exists(path):
            dependencies = [d[:-4] for d in PeFile(path).imports()]
            imported.update(dependencies)
            pending.extend(dependencies)
    return imported


def plant(folder, machine, name, functions):
    source = os.path.join(folder, "planted.c")
    with open(source, "w") as out:
        out.write(PLANTED)
    definition = os.path.join(folder, name + ".def")
    with open(definition, "w") as out:
        out.write(f"LIBRARY {name}.dll\nEXPORTS\n")
        out.writelines(f"  {function}=planted_stub\n" for function in sorted(set(functions)))
    subprocess.run([COMPILER[machine], "-shared", "-static-libgcc", "-o", os.path.join(folder, name + ".dll"),
                    source, definition], check=True)


@unittest.skipUnless(can_make_namespaces() and shutil.which("Xvfb") and shutil.which("xdotool"),
                     "needs root (unshare -m), Xvfb and xdotool")
class DllPlantingTest(WizardDriver):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.downloads = tempfile.mkdtemp(prefix="nebrix-downloads-")
        cls.program = os.path.join(cls.downloads, "NebrixDiskSetup.exe")
        shutil.copyfile(SETUP_EXE, cls.program)
        machine = PeFile(SETUP_EXE).machine
        wine_own = loaded_by_wine(SETUP_EXE)
        cls.planted, cls.left_out = [], []
        for name, functions in sorted(used_dlls(SETUP_EXE).items()):
            if name in KNOWN_DLLS:
                continue
            if name in wine_own:
                cls.left_out.append(name)
                continue
            plant(cls.downloads, machine, name, functions)
            cls.planted.append(name)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.downloads, ignore_errors=True)
        super().tearDownClass()

    def setUp(self):
        super().setUp()
        for marker in self.markers():
            os.remove(os.path.join(self.downloads, marker))
        self.env["WINEDLLOVERRIDES"] = ",".join(self.planted) + "=n,b"

    def markers(self):
        return sorted(name for name in os.listdir(self.downloads) if name.endswith(".loaded"))

    def test_a_program_that_loads_by_name_from_that_folder_runs_the_planted_dlls(self):
        # The test's own control: this is what Wine does here for a program
        # that searches its folder, so that the runs below mean something.
        control = os.path.join(self.downloads, "control.exe")
        source = self.path("control.c")
        with open(source, "w") as out:
            out.write("#include <windows.h>\nint main(int argc, char** argv) {\n"
                      "  for (int i = 1; i < argc; ++i) if (!LoadLibraryA(argv[i])) return 1;\n  return 0;\n}\n")
        subprocess.run([COMPILER[PeFile(SETUP_EXE).machine], "-o", control, source], check=True)
        self.addCleanup(os.remove, control)
        done = subprocess.run([WINE_RUN, control, *[name + ".dll" for name in self.planted]],
                              env=dict(self.env, DISPLAY=self.display), capture_output=True, timeout=60)
        self.assertEqual(done.returncode, 0)
        self.assertEqual(self.markers(), sorted(name + ".dll.loaded" for name in self.planted))
        print(f"planted: {', '.join(self.planted)}; loaded by Wine itself: {', '.join(self.left_out) or 'none'}")
        for name in ("winhttp", "wintrust", "crypt32", "bcrypt", "gdiplus", "comctl32", "dbghelp"):
            self.assertIn(name, self.planted)

    def test_a_silent_setup_from_the_downloads_folder_loads_no_planted_dll(self):
        self.serve()
        run = Run(subprocess.run(trusting(self.bundle, [WINE_RUN, self.program, "-silent", "-nosendtelemetry"]),
                                 capture_output=True, env=self.env, timeout=120))
        self.assertEqual(run.exit_code, 0, self.log())
        installer = self.read(self.client + ".installer")
        self.assertEqual(len(installer), 1)
        self.assertTrue(installer[0].endswith(INSTALLER_TAIL), installer)
        self.assertEqual(self.markers(), [])

    def test_the_wizard_from_the_downloads_folder_loads_no_planted_dll(self):
        self.serve()
        self.start_wizard(program=self.program)
        self.wait_for("painted")
        self.assertEqual(self.finish(), 0)
        self.assertEqual(len(self.read(self.client + ".installer")), 1)
        self.assertEqual(self.markers(), [])


if __name__ == "__main__":
    unittest.main()
