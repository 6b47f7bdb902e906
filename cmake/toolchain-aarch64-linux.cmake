# Cross build of the 64-bit ARM Linux programs with Debian's aarch64 cross
# compilers. The tests run on this machine under user-mode emulation: CTest
# starts every test program through CMAKE_CROSSCOMPILING_EMULATOR, and the
# tests start the programs they run through it too (tests/support/child.h).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)

set(KORVANTE_AARCH64_PREFIX aarch64-linux-gnu)
find_program(CMAKE_C_COMPILER NAMES ${KORVANTE_AARCH64_PREFIX}-gcc REQUIRED)
find_program(CMAKE_CXX_COMPILER NAMES ${KORVANTE_AARCH64_PREFIX}-g++ REQUIRED)

# The target's libraries, where the cross packages put them; the emulator
# loads the dynamically linked test programs' libraries from there too.
set(KORVANTE_TARGET_ROOT /usr/${KORVANTE_AARCH64_PREFIX})
set(CMAKE_FIND_ROOT_PATH ${KORVANTE_TARGET_ROOT})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(KORVANTE_QEMU_AARCH64 NAMES qemu-aarch64-static qemu-aarch64)
if(KORVANTE_QEMU_AARCH64)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${KORVANTE_QEMU_AARCH64} -L ${KORVANTE_TARGET_ROOT})
endif()
