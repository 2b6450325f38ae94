# Finds GMP as the imported target vorpelk::gmp: the system's for native builds, or the
# static cross build named by GMP_ROOT (set by the Windows toolchain file).
if(GMP_ROOT)
    find_path(GMP_INCLUDE_DIR gmp.h PATHS "${GMP_ROOT}/include" NO_DEFAULT_PATH REQUIRED)
    find_library(GMP_LIBRARY NAMES libgmp.a gmp PATHS "${GMP_ROOT}/lib" NO_DEFAULT_PATH REQUIRED)
else()
    find_path(GMP_INCLUDE_DIR gmp.h REQUIRED)
    find_library(GMP_LIBRARY NAMES gmp REQUIRED)
endif()
add_library(vorpelk::gmp UNKNOWN IMPORTED)
set_target_properties(vorpelk::gmp PROPERTIES
    IMPORTED_LOCATION "${GMP_LIBRARY}"
    INTERFACE_INCLUDE_DIRECTORIES "${GMP_INCLUDE_DIR}")
