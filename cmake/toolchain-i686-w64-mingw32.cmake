# Cross build for Windows on i686 with Debian's MinGW-w64 compilers, run under Wine.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QB_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-common.cmake)
