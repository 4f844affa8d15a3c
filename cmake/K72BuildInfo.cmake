# The product's version and build number for the version lines, as the interface target k72_buildinfo.
#
# The build number is the one given at configure time (-DK72_BUILD_NUMBER=…), else the commit count of
# the checkout, looked up again on every build so that the version line names the build it describes
# without a reconfigure; "?" shows where neither is known (a tree without git). The header
# "src/manual/VantorBuild.h" is rewritten only when its text changes, so an unchanged count rebuilds
# nothing.

# Build trees configured before the number followed the checkout cached a default of "1" under this
# help text: that default is dropped so the commit count takes over.
get_property(k72_build_number_help CACHE K72_BUILD_NUMBER PROPERTY HELPSTRING)
if(K72_BUILD_NUMBER STREQUAL "1" AND k72_build_number_help STREQUAL "Build number shown in the version line")
  unset(K72_BUILD_NUMBER CACHE)
endif()

set(K72_BUILDINFO_DIR "${PROJECT_BINARY_DIR}/generated")
add_custom_target(k72_build_number
  COMMAND "${CMAKE_COMMAND}"
    "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}"
    "-DTEMPLATE=${PROJECT_SOURCE_DIR}/src/manual/VantorBuild.h.in"
    "-DOUTPUT=${K72_BUILDINFO_DIR}/src/manual/VantorBuild.h"
    "-DSHORT_VERSION=${PROJECT_VERSION}"
    "-DBUILD_NUMBER=${K72_BUILD_NUMBER}"
    -P "${PROJECT_SOURCE_DIR}/cmake/WriteBuildInfo.cmake"
  BYPRODUCTS "${K72_BUILDINFO_DIR}/src/manual/VantorBuild.h"
  COMMENT "Reading the build number"
  VERBATIM)

add_library(k72_buildinfo INTERFACE)
target_include_directories(k72_buildinfo INTERFACE "${K72_BUILDINFO_DIR}")
add_dependencies(k72_buildinfo k72_build_number)
