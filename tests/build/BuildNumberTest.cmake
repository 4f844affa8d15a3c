# The version header carries no build number in a tree without git (on a machine without git, or in a
# tree unpacked inside someone else's repository), follows the checkout's commit count from one build to
# the next, takes a given number instead, and is left untouched when nothing changed.
#   cmake -DSCRIPT=… -DTEMPLATE=… -DGIT=… -DWORK=… -P BuildNumberTest.cmake
# The commit-count half needs git; without it the test says so on a line of its own, which CTest reads
# as a skip once the git-less half has passed.
cmake_minimum_required(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/tree")
file(MAKE_DIRECTORY "${WORK}/bin")  # an empty PATH: a machine where git is not installed
set(header "${WORK}/VantorBuild.h")

# Runs the writer as the build does (BUILD_NUMBER as configured) in TREE and checks the build number it
# wrote. Extra arguments go before the command, e.g. `cmake -E env PATH=…`.
function(expect_build tree given expected)
  execute_process(COMMAND ${ARGN} "${CMAKE_COMMAND}" "-DSOURCE_DIR=${tree}" "-DTEMPLATE=${TEMPLATE}"
    "-DOUTPUT=${header}" -DSHORT_VERSION=1.0.0 "-DBUILD_NUMBER=${given}" -P "${SCRIPT}"
    RESULT_VARIABLE result ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "the writer failed in ${tree} (given '${given}'): ${err}")
  endif()
  file(READ "${header}" text)
  if(NOT text MATCHES "buildNumber = \"([^\n]*)\";")
    message(FATAL_ERROR "the header holds no build number:\n${text}")
  endif()
  if(NOT "${CMAKE_MATCH_1}" STREQUAL "${expected}")
    message(FATAL_ERROR
      "${tree}, given '${given}': the header holds build '${CMAKE_MATCH_1}', expected '${expected}'")
  endif()
  if(NOT text MATCHES "shortVersion = \"1.0.0\";")
    message(FATAL_ERROR "the header lost the short version:\n${text}")
  endif()
endfunction()

# No git on the machine: no number, the header is still written ("?" shows), and a given number still wins.
expect_build("${WORK}/tree" "" "" "${CMAKE_COMMAND}" -E env "PATH=${WORK}/bin")
expect_build("${WORK}/tree" 34 34 "${CMAKE_COMMAND}" -E env "PATH=${WORK}/bin")

if(NOT GIT OR NOT EXISTS "${GIT}")
  message("git is not installed: the commit count is not checked")
  return()
endif()

function(git dir)
  execute_process(COMMAND "${GIT}" -c user.name=k72 -c user.email=k72@localhost ${ARGN}
    WORKING_DIRECTORY "${dir}" RESULT_VARIABLE result OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "git ${ARGN}: ${err}")
  endif()
endfunction()

function(commit dir)
  git("${dir}" commit -q --allow-empty -m change)
endfunction()

# A tree without git unpacked inside another repository: the enclosing repository's count is not this
# tree's build number.
git("${WORK}" init -q)
commit("${WORK}")
commit("${WORK}")
expect_build("${WORK}/tree" "" "")
file(REMOVE_RECURSE "${WORK}/.git")

git("${WORK}/tree" init -q)
commit("${WORK}/tree")
commit("${WORK}/tree")
expect_build("${WORK}/tree" "" 2)
commit("${WORK}/tree")
expect_build("${WORK}/tree" "" 3)  # the next build after a commit, with no reconfigure

# Nothing changed: the header keeps its date, so nothing that includes it is rebuilt.
execute_process(COMMAND touch -d "2001-01-01 00:00:00" "${header}")
expect_build("${WORK}/tree" "" 3)
file(TIMESTAMP "${header}" stamp "%Y" UTC)
if(NOT stamp STREQUAL "2001")
  message(FATAL_ERROR "the header was rewritten although its text did not change")
endif()

# A number given at configure time wins, and lands in the C++ literal safely escaped.
expect_build("${WORK}/tree" 34 34)
expect_build("${WORK}/tree" [[4"2\]] [[4\"2\\]])

# The checkout's git removed: no number again.
file(REMOVE_RECURSE "${WORK}/tree/.git")
expect_build("${WORK}/tree" "" "")
