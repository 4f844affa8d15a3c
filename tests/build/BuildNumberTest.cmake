# The version header follows the checkout's commit count from one build to the next, takes a given
# number instead, is left untouched when nothing changed, and is still written in a tree without git.
#   cmake -DSCRIPT=… -DTEMPLATE=… -DGIT=… -DWORK=… -P BuildNumberTest.cmake
cmake_minimum_required(VERSION 3.25)

if(NOT GIT OR NOT EXISTS "${GIT}")
  message("git is not installed: nothing to count")
  cmake_language(EXIT 77)
endif()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/tree")
set(header "${WORK}/VantorBuild.h")

function(git)
  execute_process(COMMAND "${GIT}" -c user.name=k72 -c user.email=k72@localhost ${ARGN}
    WORKING_DIRECTORY "${WORK}/tree" RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "git ${ARGN}: ${err}")
  endif()
endfunction()

function(commit)
  git(commit -q --allow-empty -m change)
endfunction()

# Runs the writer as the build does (BUILD_NUMBER as configured) and checks the build number it wrote.
function(expect_build given expected)
  execute_process(COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${WORK}/tree" "-DTEMPLATE=${TEMPLATE}"
    "-DOUTPUT=${header}" -DSHORT_VERSION=1.0.0 "-DBUILD_NUMBER=${given}" -P "${SCRIPT}"
    RESULT_VARIABLE result ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the writer failed (given '${given}'): ${err}")
  endif()
  file(READ "${header}" text)
  if(NOT text MATCHES "buildNumber = \"([^\n]*)\";")
    message(FATAL_ERROR "the header holds no build number:\n${text}")
  endif()
  if(NOT "${CMAKE_MATCH_1}" STREQUAL "${expected}")
    message(FATAL_ERROR "given '${given}': the header holds build '${CMAKE_MATCH_1}', expected '${expected}'")
  endif()
  if(NOT text MATCHES "shortVersion = \"1.0.0\";")
    message(FATAL_ERROR "the header lost the short version:\n${text}")
  endif()
endfunction()

git(init -q)
commit()
commit()
expect_build("" 2)
commit()
expect_build("" 3)  # the next build after a commit, with no reconfigure

# Nothing changed: the header keeps its date, so nothing that includes it is rebuilt.
execute_process(COMMAND touch -d "2001-01-01 00:00:00" "${header}")
expect_build("" 3)
file(TIMESTAMP "${header}" stamp "%Y" UTC)
if(NOT stamp STREQUAL "2001")
  message(FATAL_ERROR "the header was rewritten although its text did not change")
endif()

# A number given at configure time wins, and lands in the C++ literal safely escaped.
expect_build(34 34)
expect_build([[4"2\]] [[4\"2\\]])

# A tree without git: no number, and the header is still written ("?" shows).
file(REMOVE_RECURSE "${WORK}/tree/.git")
expect_build("" "")
