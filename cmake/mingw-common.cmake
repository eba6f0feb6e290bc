# The part of a cross build for Windows that every processor shares: Debian's MinGW-w64
# compilers of the posix thread model (whose libstdc++ has std::thread and std::mutex) for
# the triple QB_MINGW_TRIPLE, which the including toolchain file sets. Programs built here
# run under Wine: ctest starts them through it.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_C_COMPILER ${QB_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${QB_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${QB_MINGW_TRIPLE}-windres)
set(CMAKE_FIND_ROOT_PATH /usr/${QB_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
find_program(QB_WINE wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${QB_WINE})
