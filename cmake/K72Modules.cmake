# Helpers shared by every layer's CMakeLists.txt.

# Adds each listed folder that has a CMakeLists.txt.
function(k72_add_dirs)
  foreach(dir IN LISTS ARGN)
    if(EXISTS "${PROJECT_SOURCE_DIR}/${dir}/CMakeLists.txt")
      add_subdirectory("${PROJECT_SOURCE_DIR}/${dir}" "${PROJECT_BINARY_DIR}/${dir}")
    endif()
  endforeach()
endfunction()

# k72_library(NAME SOURCES... [DEPS libs...]): a static library of one layer, with warnings on and
# the repository root on its include path (includes read "src/rig/Rig.h", "platform/au/Bus.h").
function(k72_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC "${PROJECT_SOURCE_DIR}")
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  k72_warnings(${name})
endfunction()

# k72_test(NAME [SANITIZE] [TIMEOUT s] SOURCES... [DEPS libs...]): one GoogleTest binary, its tests
# registered with CTest. SANITIZE marks unit tests that also run in the sanitizer build (label
# "sanitize"); in that build (K72_SANITIZE_ONLY) the others are not built at all. The thread-sanitizer
# build (K72_TSAN) makes only the binaries listed in K72_TSAN_TESTS.
function(k72_test name)
  cmake_parse_arguments(ARG "SANITIZE" "TIMEOUT" "SOURCES;DEPS" ${ARGN})
  if(K72_SANITIZE_ONLY AND NOT ARG_SANITIZE)
    return()
  endif()
  if(K72_TSAN AND NOT name IN_LIST K72_TSAN_TESTS)
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE k72_testsupport ${ARG_DEPS} GTest::gtest GTest::gmock Threads::Threads)
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
  k72_warnings(${name})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 300)
  endif()
  set(label plain)
  if(ARG_SANITIZE)
    set(label sanitize)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT ${ARG_TIMEOUT} LABELS ${label}
    # the tests' own main (tests/support) gives each binary a private HOME and XDG folders
  )
endfunction()

# k72_folder_library(NAME [DEPS libs...]): a layer's library made of every .cpp below the calling
# folder (re-globbed on each build, so new files join without editing this file). A folder with no
# sources yet gives a header-only (interface) library.
function(k72_folder_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(srcs)
    k72_library(${name} SOURCES ${srcs} DEPS ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE "${PROJECT_SOURCE_DIR}")
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# k72_folder_test(NAME [SANITIZE] [TIMEOUT s] [DEPS libs...]): one test binary of every .cpp below the
# calling folder. Nothing is added while the folder has no test sources.
function(k72_folder_test name)
  cmake_parse_arguments(ARG "SANITIZE" "TIMEOUT" "DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp")
  if(NOT srcs)
    return()
  endif()
  set(flags)
  if(ARG_SANITIZE)
    set(flags SANITIZE)
  endif()
  if(ARG_TIMEOUT)
    list(APPEND flags TIMEOUT ${ARG_TIMEOUT})
  endif()
  k72_test(${name} ${flags} SOURCES ${srcs} DEPS ${ARG_DEPS})
endfunction()
