# Writes the build-information header (cmake -P): commit, branch and build number from git, the version
# and flavour passed in, and the date. Runs at every build; while the values stay the same the header is
# left untouched, so nothing recompiles or relinks. The date is that of the build that first saw them.
#   -DSOURCE_DIR=... -DTEMPLATE=... -DOUTPUT=... -DVERSION=... -DDISTRIBUTION=0|1 [-DGIT_EXECUTABLE=...]
if(NOT GIT_EXECUTABLE)
  find_program(GIT_EXECUTABLE git)
endif()

# Empty when unknown (no git, or not a checkout): the export header then prints "?".
set(GLOAMER_BUILD_COMMIT "")
set(GLOAMER_BUILD_BRANCH "")
set(GLOAMER_BUILD_NUMBER "0")
if(GIT_EXECUTABLE AND EXISTS ${SOURCE_DIR}/.git)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --short HEAD
    WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE _commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-parse --abbrev-ref HEAD
    WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE _branch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  execute_process(COMMAND ${GIT_EXECUTABLE} rev-list --count HEAD
    WORKING_DIRECTORY ${SOURCE_DIR} OUTPUT_VARIABLE _count OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  if(_commit)
    set(GLOAMER_BUILD_COMMIT ${_commit})
  endif()
  if(_branch)
    set(GLOAMER_BUILD_BRANCH ${_branch})
  endif()
  if(_count)
    set(GLOAMER_BUILD_NUMBER ${_count})
  endif()
endif()
set(GLOAMER_VERSION ${VERSION})
if(DISTRIBUTION)
  set(GLOAMER_BUILD_DISTRIBUTION 1)
else()
  set(GLOAMER_BUILD_DISTRIBUTION 0)
endif()

# The header as it would be with the previous date: unchanged values keep it as it is.
if(EXISTS ${OUTPUT})
  file(STRINGS ${OUTPUT} _date_line REGEX "^#define GLOAMER_BUILD_DATE ")
  string(REGEX REPLACE "^#define GLOAMER_BUILD_DATE \"(.*)\"$" "\\1" GLOAMER_BUILD_DATE "${_date_line}")
  configure_file(${TEMPLATE} ${OUTPUT}.candidate @ONLY)
  file(READ ${OUTPUT} _old)
  file(READ ${OUTPUT}.candidate _new)
  file(REMOVE ${OUTPUT}.candidate)
  if(_old STREQUAL _new)
    return()
  endif()
endif()
# Honours SOURCE_DATE_EPOCH, for builds that must come out the same byte for byte.
string(TIMESTAMP GLOAMER_BUILD_DATE "%Y-%m-%dT%H:%M:%SZ" UTC)
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
