#!/usr/bin/env python3
"""Makes a delay-import library for a system DLL from mingw-w64's import
library of the same name, so that the program loads that DLL at its first
call (from the system folder, see src/platform/dll_search_win.cpp) instead of
at start, when Windows would look for it in the program's folder first.

    delay_import_library.py TRIPLE IMPORT_LIBRARY DLL_NAME OUTPUT

Every function of the import library is listed in the definition handed to
dlltool; data exports (a __imp_ symbol without a thunk) cannot be
delay-loaded and are left out.
"""
import os
import subprocess
import sys


def exported_functions(triple, library):
    listing = subprocess.run([f"{triple}-nm", "-g", "--defined-only", library], check=True,
                             capture_output=True, text=True).stdout
    imports, thunks = set(), set()
    for line in listing.splitlines():
        parts = line.split()
        if len(parts) != 3:
            continue
        kind, symbol = parts[1], parts[2]
        if kind == "I" and symbol.startswith("__imp_"):
            imports.add(symbol[len("__imp_"):])
        elif kind == "T":
            thunks.add(symbol)
    # 32-bit symbols carry the C prefix "_" (stdcall ones also "@<bytes>").
    strip = 1 if triple.startswith("i686") else 0
    return sorted(name[strip:] for name in imports & thunks)


def main(triple, library, dll, output):
    functions = exported_functions(triple, library)
    if not functions:
        sys.exit(f"delay_import_library: no functions in {library}")
    folder, name = os.path.split(os.path.abspath(output))
    definition = name + ".def"
    with open(os.path.join(folder, definition), "w") as out:
        out.write(f"LIBRARY {dll}\nEXPORTS\n")
        out.writelines(f"  {name}\n" for name in functions)
    # --kill-at: the DLL exports "WinHttpOpen", the 32-bit code calls
    # "_WinHttpOpen@28". Run in the output's folder: dlltool names its
    # symbols after the output's path, which must not depend on where the
    # build lies (the same sources give the same program).
    subprocess.run([f"{triple}-dlltool", "--kill-at", "--input-def", definition, "--dllname", dll,
                    "--output-delaylib", name], check=True, cwd=folder)


if __name__ == "__main__":
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    main(*sys.argv[1:])
