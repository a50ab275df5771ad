# The Windows program users download: 32-bit, so that it runs on every
# Windows (a 64-bit system runs it under WOW64).
set(CMAKE_SYSTEM_PROCESSOR x86)
set(NEBRIX_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)
