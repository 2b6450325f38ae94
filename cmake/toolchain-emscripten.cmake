# Cross toolchain for the WebAssembly build: Debian's Emscripten, GMP from the cache, programs and tests run under Node.js.

# Node.js 20 offers fetch, which this Emscripten's loader then takes for reading the .wasm file
# from disk, and fails; without it the loader reads the file itself.
set(CMAKE_CROSSCOMPILING_EMULATOR "/usr/bin/node;--no-experimental-fetch" CACHE STRING
    "Runs the WebAssembly programs and tests")
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

# Emscripten's JavaScript passes run on Node.js with Debian's acorn module.
set(VORPELK_EMSCRIPTEN_ENV env NODE_PATH=/usr/share/nodejs)
set(CMAKE_C_COMPILER_LAUNCHER ${VORPELK_EMSCRIPTEN_ENV})
set(CMAKE_CXX_COMPILER_LAUNCHER ${VORPELK_EMSCRIPTEN_ENV})
set(CMAKE_C_LINKER_LAUNCHER ${VORPELK_EMSCRIPTEN_ENV})
set(CMAKE_CXX_LINKER_LAUNCHER ${VORPELK_EMSCRIPTEN_ENV})

# GMP for WebAssembly lives in the user's cache, built once by scripts/build-gmp-web.
if(DEFINED ENV{VORPELK_CACHE})
  set(VORPELK_CACHE_DIR "$ENV{VORPELK_CACHE}")
else()
  set(VORPELK_CACHE_DIR "$ENV{HOME}/.cache/vorpelk")
endif()
set(VORPELK_GMP_PREFIX "${VORPELK_CACHE_DIR}/gmp-wasm32-emscripten")
if(NOT EXISTS "${VORPELK_GMP_PREFIX}/include/gmp.h")
  message(FATAL_ERROR "GMP for WebAssembly is missing in ${VORPELK_GMP_PREFIX}: run scripts/build-gmp-web")
endif()
set(GMP_ROOT "${VORPELK_GMP_PREFIX}")
list(APPEND CMAKE_FIND_ROOT_PATH "${VORPELK_GMP_PREFIX}")
