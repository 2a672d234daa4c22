# Commit, branch and date of the build, compiled in for the version line and the debug-log export. The
# header is brought up to date at every build (a new commit shows without configuring again) and only
# rewritten when a value changed; Ninja then sees it unchanged and rebuilds nothing.
find_package(Git QUIET)
set(GLOAMER_BUILD_INFO_HEADER ${PROJECT_BINARY_DIR}/generated/BuildInfoValues.h)
if(GLOAMER_DISTRIBUTION)
  set(_distribution 1)
else()
  set(_distribution 0)
endif()
set(_write_build_info ${CMAKE_COMMAND}
  -DSOURCE_DIR=${PROJECT_SOURCE_DIR}
  -DTEMPLATE=${PROJECT_SOURCE_DIR}/cmake/BuildInfoValues.h.in
  -DOUTPUT=${GLOAMER_BUILD_INFO_HEADER}
  -DVERSION=${PROJECT_VERSION}
  -DDISTRIBUTION=${_distribution}
  "-DGIT_EXECUTABLE=${GIT_EXECUTABLE}"
  -P ${PROJECT_SOURCE_DIR}/cmake/WriteBuildInfo.cmake)
# Once now, so the header exists before the first build.
execute_process(COMMAND ${_write_build_info})
add_custom_target(gloamer_build_info
  COMMAND ${_write_build_info}
  BYPRODUCTS ${GLOAMER_BUILD_INFO_HEADER}
  COMMENT "Checking build information"
  VERBATIM)
