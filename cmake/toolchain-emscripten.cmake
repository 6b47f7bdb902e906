# The web build: Debian's emscripten (the `emscripten` package). This file
# installs nothing; without emcc on PATH it stops the configure and says so.
find_program(KORVANTE_EMCC emcc)
if(NOT KORVANTE_EMCC)
  message(FATAL_ERROR
    "The web build needs emscripten, and emcc is not on PATH.\n"
    "Install it (Debian: sudo apt-get install emscripten), or run web/ci.sh, "
    "which installs it with chromium and the test packages.")
endif()
get_filename_component(KORVANTE_EMCC_REAL "${KORVANTE_EMCC}" REALPATH)
get_filename_component(KORVANTE_EMSCRIPTEN_ROOT "${KORVANTE_EMCC_REAL}" DIRECTORY)
set(KORVANTE_EMSCRIPTEN_PLATFORM "${KORVANTE_EMSCRIPTEN_ROOT}/cmake/Modules/Platform/Emscripten.cmake")
if(NOT EXISTS "${KORVANTE_EMSCRIPTEN_PLATFORM}")
  message(FATAL_ERROR "emcc at ${KORVANTE_EMCC} has no ${KORVANTE_EMSCRIPTEN_PLATFORM}: not an emscripten this build knows")
endif()
include("${KORVANTE_EMSCRIPTEN_PLATFORM}")
