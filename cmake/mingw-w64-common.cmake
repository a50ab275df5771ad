# What both Windows builds share (cmake/mingw-w64-x86.cmake, -x64.cmake set
# NEBRIX_MINGW_TRIPLE first): Debian's mingw-w64 cross compiler with the
# posix thread model, so that std::thread and std::mutex work, and
# everything linked statically into the .exe (libstdc++, libgcc,
# winpthread, zlib), so that it runs alone on any Windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${NEBRIX_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NEBRIX_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${NEBRIX_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${NEBRIX_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
