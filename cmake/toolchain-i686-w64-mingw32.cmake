# Cross toolchain for the 32-bit Windows build: MinGW-w64 with POSIX threads, static runtime, programs run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(VORPELK_MINGW_TRIPLE i686-w64-mingw32)
# The -posix compilers: GoogleTest needs their std::thread and std::mutex.
set(CMAKE_C_COMPILER ${VORPELK_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VORPELK_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VORPELK_MINGW_TRIPLE}-windres)

# GMP for Windows lives in the user's cache, built once by scripts/build-gmp-windows.
if(DEFINED ENV{VORPELK_CACHE})
  set(VORPELK_CACHE_DIR "$ENV{VORPELK_CACHE}")
else()
  set(VORPELK_CACHE_DIR "$ENV{HOME}/.cache/vorpelk")
endif()
set(VORPELK_GMP_PREFIX "${VORPELK_CACHE_DIR}/gmp-${VORPELK_MINGW_TRIPLE}")
if(NOT EXISTS "${VORPELK_GMP_PREFIX}/include/gmp.h")
  message(FATAL_ERROR "GMP for Windows is missing in ${VORPELK_GMP_PREFIX}: run scripts/build-gmp-windows")
endif()

set(GMP_ROOT "${VORPELK_GMP_PREFIX}")

set(CMAKE_FIND_ROOT_PATH /usr/${VORPELK_MINGW_TRIPLE} "${VORPELK_GMP_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained file per program: libgcc, libstdc++, winpthreads and GMP linked in, system DLLs only.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Tests and test discovery run the Windows programs under the project's own Wine prefix.
set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run")
