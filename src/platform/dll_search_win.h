// Where the program's DLLs come from: the system folder alone. A web setup
// runs from the browser's download folder, where a page can leave a file
// unasked, and Windows looks for a DLL in the program's folder before the
// system folder unless the DLL is a KnownDLL. The program imports only
// KnownDLLs at load time; every other system DLL is delay-loaded, and the
// loader hook of this file loads it from the system folder (also when the
// first call comes before RestrictDllSearchToSystem, from a constructor).
#pragma once

namespace platform {

// Makes every later load of a DLL by name, ours and the system DLLs' own,
// search the system folder alone (and never the current folder). False on
// a system without the means (Windows 7 without its 2011 loader update),
// where the program cannot run safely: it then refuses to run.
bool RestrictDllSearchToSystem();

// A system DLL, by file name, from the system folder (through the
// side-by-side assemblies of the program's manifest, as comctl32 v6);
// null with the last error set when there is none.
void* LoadSystemLibrary(const wchar_t* name);

}  // namespace platform
