# Builds GoogleTest from Debian's sources (package googletest) for whichever target is chosen.
set(VORPELK_GTEST_SOURCE "/usr/src/googletest" CACHE PATH "GoogleTest source tree")
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
# GoogleTest itself uses exceptions; it is built with its own flags.
add_subdirectory("${VORPELK_GTEST_SOURCE}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL SYSTEM)
target_compile_options(gtest PRIVATE -fexceptions -w)
target_compile_options(gtest_main PRIVATE -fexceptions -w)
include(GoogleTest)
