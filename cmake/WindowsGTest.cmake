# GoogleTest for the Windows builds: compiled in the build tree from
# Debian's own sources (the googletest package's /usr/src/googletest) with
# the build's mingw-w64 compiler. Provides GTest::gtest and
# GTest::gtest_main as find_package(GTest) does on Linux.
set(VANTREL_GOOGLETEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources")
if(NOT EXISTS ${VANTREL_GOOGLETEST_SOURCE}/CMakeLists.txt)
  message(FATAL_ERROR "No GoogleTest sources in ${VANTREL_GOOGLETEST_SOURCE} (Debian: googletest)")
endif()
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
# GoogleTest's own code is not held to the project's warnings.
get_directory_property(vantrel_compile_options COMPILE_OPTIONS)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
add_subdirectory(${VANTREL_GOOGLETEST_SOURCE} ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
set_directory_properties(PROPERTIES COMPILE_OPTIONS "${vantrel_compile_options}")

# A test program's standard streams in binary mode (mingw's binmode.o): the
# tests compare bytes, and CMake's discovery reads the list of tests, which
# in text mode would end each line with CR LF. The programs under test keep
# their own text mode.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=binmode.o
                OUTPUT_VARIABLE vantrel_binmode OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT EXISTS "${vantrel_binmode}")
  message(FATAL_ERROR "${CMAKE_CXX_COMPILER} has no binmode.o")
endif()
target_link_libraries(gtest_main INTERFACE ${vantrel_binmode})
