// Swaps a file the way another program would: moves `path` to `moved`,
// then copies `replacement` to `path`. Exit 0 when both were done, else the
// system's error code of the step that failed (printed too).
#include <windows.h>

#include <cstdio>

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: nxswap PATH MOVED REPLACEMENT\n");
    return 87;
  }
  if (!::MoveFileExW(argv[1], argv[2], 0) || !::CopyFileW(argv[3], argv[1], TRUE)) {
    const DWORD error = ::GetLastError();
    std::printf("refused: %lu\n", error);
    return static_cast<int>(error);
  }
  std::printf("swapped\n");
  return 0;
}
