# Writes the version header (run as `cmake -P` on every build by the target k72_build_number).
#   -DSOURCE_DIR=… the checkout   -DTEMPLATE=… the header's template   -DOUTPUT=… the header
#   -DSHORT_VERSION=… the project's version   -DBUILD_NUMBER=… a given build number, or empty
# The build number is BUILD_NUMBER when given, else the commit count of SOURCE_DIR, else empty.

cmake_minimum_required(VERSION 3.25)

set(K72_MANUAL_SHORT_VERSION "${SHORT_VERSION}")
set(K72_MANUAL_BUILD_NUMBER "${BUILD_NUMBER}")
if(K72_MANUAL_BUILD_NUMBER STREQUAL "")
  find_package(Git QUIET)
  if(GIT_FOUND)
    # Only the checkout's own history counts: git does not look above SOURCE_DIR (a tree unpacked
    # inside another repository has no count).
    get_filename_component(above "${SOURCE_DIR}" DIRECTORY)
    execute_process(COMMAND "${CMAKE_COMMAND}" -E env "GIT_CEILING_DIRECTORIES=${above}"
      "${GIT_EXECUTABLE}" rev-list --count HEAD
      WORKING_DIRECTORY "${SOURCE_DIR}" OUTPUT_VARIABLE commits OUTPUT_STRIP_TRAILING_WHITESPACE
      RESULT_VARIABLE git_result ERROR_QUIET)
    if(git_result EQUAL 0)
      set(K72_MANUAL_BUILD_NUMBER "${commits}")
    endif()
  endif()
endif()

# Written into a C++ string literal: backslashes and quotes escaped.
foreach(var K72_MANUAL_SHORT_VERSION K72_MANUAL_BUILD_NUMBER)
  string(REPLACE "\\" "\\\\" ${var} "${${var}}")
  string(REPLACE "\"" "\\\"" ${var} "${${var}}")
endforeach()
# configure_file leaves the header untouched when its text is the same.
configure_file("${TEMPLATE}" "${OUTPUT}" @ONLY)
