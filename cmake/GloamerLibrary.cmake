# One static library per source folder. Sources are globbed so that adding a file needs no edit here;
# CONFIGURE_DEPENDS re-runs the glob on every build.
function(gloamer_library name dir)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE;INCLUDES" ${ARGN})
  file(GLOB _sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  foreach(_ex IN LISTS ARG_EXCLUDE)
    list(FILTER _sources EXCLUDE REGEX "${_ex}")
  endforeach()
  set(_cpp ${_sources})
  list(FILTER _cpp INCLUDE REGEX "\\.cpp$")
  if(_cpp)
    add_library(${name} STATIC ${_sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/Gloamer ${ARG_INCLUDES})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/Gloamer ${ARG_INCLUDES})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# One test executable per tests/ folder, each test case its own CTest test.
function(gloamer_test name dir)
  cmake_parse_arguments(ARG "" "PLATFORM;LAUNCHER" "DEPS;PROPERTIES" ${ARGN})
  if(NOT ARG_PLATFORM)
    set(ARG_PLATFORM offscreen)
  endif()
  file(GLOB _sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*.h)
  if(NOT _sources)
    return()
  endif()
  add_executable(${name} ${_sources})
  target_link_libraries(${name} PRIVATE gloamer_test_support ${ARG_DEPS} GTest::gmock)
  target_compile_definitions(${name} PRIVATE
    GLOAMER_FIXTURES_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures"
    GLOAMER_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  # A launcher runs the program (its listing too) through a command of its own.
  if(ARG_LAUNCHER)
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${ARG_LAUNCHER}")
  endif()
  gtest_discover_tests(${name}
    NO_PRETTY_VALUES
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=${ARG_PLATFORM}" ${GLOAMER_SANITIZER_TEST_PROPERTIES} ${ARG_PROPERTIES})
endfunction()
