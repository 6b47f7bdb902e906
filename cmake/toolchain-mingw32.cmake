# Cross build of the 32-bit Windows console program with the MinGW-w64 i686
# compilers. The result runs on Windows and under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(KORVANTE_MINGW_PREFIX i686-w64-mingw32)
# The POSIX-threads flavour of the compilers is the one whose C++ runtime
# links statically without further DLLs; fall back to the plain name.
find_program(CMAKE_C_COMPILER NAMES ${KORVANTE_MINGW_PREFIX}-gcc-posix ${KORVANTE_MINGW_PREFIX}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${KORVANTE_MINGW_PREFIX}-g++-posix ${KORVANTE_MINGW_PREFIX}-g++ REQUIRED)
find_program(CMAKE_RC_COMPILER NAMES ${KORVANTE_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${KORVANTE_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Arithmetic on the SSE2 unit rounds every double operation to 53 bits and
# every store to single exactly as the 64-bit Linux build does, so the
# interpolated values agree to the bit. The x87 control word is still set at
# start-up for any x87 code the C runtime runs. Frame pointers let the
# traceback walk the program's frames, which carry no unwind tables of the
# kind the platform's stack walker reads.
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse -fno-omit-frame-pointer")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse -fno-omit-frame-pointer")

# One self-contained executable: no compiler runtime DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
