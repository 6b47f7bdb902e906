# GoogleTest built for the target from the sources Debian ships, for a cross
# build whose machine has no GoogleTest of its own (the Windows tests; arm64
# where the multiarch package is not installed). Gives GTest::gtest and
# GTest::gtest_main as the installed package does.
set(KORVANTE_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest sources")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${KORVANTE_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
foreach(library gtest gtest_main)
  # Not ours to keep warning-free.
  target_compile_options(${library} PRIVATE -w)
  set_target_properties(${library} PROPERTIES COMPILE_WARNING_AS_ERROR OFF)
  if(NOT TARGET GTest::${library})
    add_library(GTest::${library} ALIAS ${library})
  endif()
endforeach()
