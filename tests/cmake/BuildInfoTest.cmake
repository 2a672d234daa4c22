# The build-information header follows the checkout: a build after a new commit carries it, and a build
# with nothing new leaves the header as it was, date included (cmake -P; -DSOURCE=<tree> -DWORK=<scratch>).
cmake_policy(VERSION 3.25)
find_program(GIT git REQUIRED)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/checkout)
set(header ${WORK}/BuildInfoValues.h)

function(git)
  execute_process(COMMAND ${GIT} -c user.name=Test -c user.email=test@example.org ${ARGN}
    WORKING_DIRECTORY ${WORK}/checkout RESULT_VARIABLE rc OUTPUT_QUIET ERROR_QUIET)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "git ${ARGN} failed")
  endif()
endfunction()

function(write_build_info epoch)
  set(ENV{SOURCE_DATE_EPOCH} ${epoch})
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${WORK}/checkout
    -DTEMPLATE=${SOURCE}/cmake/BuildInfoValues.h.in -DOUTPUT=${header} -DVERSION=1.2.3 -DDISTRIBUTION=0
    -P ${SOURCE}/cmake/WriteBuildInfo.cmake RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "writing the build information failed")
  endif()
endfunction()

function(expect_line pattern)
  file(STRINGS ${header} found REGEX "${pattern}")
  if(NOT found)
    file(READ ${header} text)
    message(FATAL_ERROR "no line matching '${pattern}' in:\n${text}")
  endif()
endfunction()

function(head_commit out)
  execute_process(COMMAND ${GIT} rev-parse --short HEAD WORKING_DIRECTORY ${WORK}/checkout
    OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(${out} ${commit} PARENT_SCOPE)
endfunction()

git(init -q -b trunk)
git(commit -q --allow-empty -m first)
head_commit(first)
write_build_info(1000)
expect_line("GLOAMER_BUILD_COMMIT \"${first}\"")
expect_line("GLOAMER_BUILD_BRANCH \"trunk\"")
expect_line("GLOAMER_BUILD_NUMBER \"1\"")
expect_line("GLOAMER_BUILD_DATE \"1970-01-01T00:16:40Z\"")
expect_line("GLOAMER_VERSION \"1.2.3\"")

# Nothing new: the header keeps its date, so nothing that includes it is rebuilt.
write_build_info(2000)
expect_line("GLOAMER_BUILD_DATE \"1970-01-01T00:16:40Z\"")

# A new commit reaches the next build without configuring again.
git(commit -q --allow-empty -m second)
head_commit(second)
write_build_info(3000)
expect_line("GLOAMER_BUILD_COMMIT \"${second}\"")
expect_line("GLOAMER_BUILD_NUMBER \"2\"")
expect_line("GLOAMER_BUILD_DATE \"1970-01-01T00:50:00Z\"")
