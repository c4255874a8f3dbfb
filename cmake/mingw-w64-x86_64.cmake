# Cross-builds the Windows (x86-64) programs with Debian's MinGW-w64, posix
# thread model (std::thread and friends work).
#   cmake -S . -B build-win -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TRELVO_MINGW x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TRELVO_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TRELVO_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${TRELVO_MINGW}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${TRELVO_MINGW})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The runtime goes into each .exe, so it runs (also under Wine) without
# hunting for libstdc++-6.dll, libgcc_s_seh-1.dll and libwinpthread-1.dll.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Tests (and the discovery of GoogleTest cases) run the .exe files under
# Wine, in a Wine prefix of the build's own, with only Wine's errors on (the
# runner shows them when the program fails); a program that fails is
# followed by how it ended, which Wine alone does not say. script/test
# makes the prefix and keeps its server up; without that Wine makes both on
# first use.
find_program(TRELVO_WINE wine)
if(TRELVO_WINE)
  set(TRELVO_WINEPREFIX "${CMAKE_BINARY_DIR}/wineprefix" CACHE PATH "Wine prefix the tests run in")
  set(CMAKE_CROSSCOMPILING_EMULATOR
      /usr/bin/env WINEPREFIX=${TRELVO_WINEPREFIX} WINEDEBUG=-all,err+all "WINEDLLOVERRIDES=mscoree,mshtml="
      ${CMAKE_CURRENT_LIST_DIR}/../tests/wine/run_under_wine.py)
endif()
