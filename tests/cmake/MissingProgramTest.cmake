# A test that misses a program it drives fails when CI is set and is skipped, naming the program,
# otherwise (cmake -P; -DPROGRAM=<test program> -DFILTER=<its test> -DHIDE=<program the test drives>
# -DWORK=<scratch>). The test runs with a PATH holding everything of the caller's but that program.
cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/bin)
# Linked by the shell, a folder at a time (earlier folders win, as on the PATH): a CMake list would
# mangle names such as "[".
execute_process(COMMAND sh -c [[
  IFS=:
  for dir in $PATH; do
    [ -d "$dir" ] && ln -s "$dir"/* "$2" 2>/dev/null
  done
  rm -f "$2/$1"]] sh ${HIDE} ${WORK}/bin
  RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR EXISTS ${WORK}/bin/${HIDE} OR NOT EXISTS ${WORK}/bin/sh)
  message(FATAL_ERROR "could not make a PATH without ${HIDE}")
endif()

function(run_test ci_setting out_rc out_text)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${ci_setting} PATH=${WORK}/bin
                          ${PROGRAM} --gtest_filter=${FILTER}
    RESULT_VARIABLE rc OUTPUT_VARIABLE text ERROR_VARIABLE text)
  set(${out_rc} ${rc} PARENT_SCOPE)
  set(${out_text} "${text}" PARENT_SCOPE)
endfunction()

run_test(CI=true rc text)
if(rc EQUAL 0 OR NOT text MATCHES "needs ${HIDE}, which is not installed: CI is set")
  message(FATAL_ERROR "with CI set and ${HIDE} missing, ${FILTER} did not fail for it (exit ${rc}):\n${text}")
endif()

run_test(--unset=CI rc text)
if(NOT rc EQUAL 0 OR NOT text MATCHES "needs ${HIDE} \\(scripts/deps installs it\\)" OR NOT text MATCHES "SKIPPED")
  message(FATAL_ERROR "without CI and with ${HIDE} missing, ${FILTER} was not skipped (exit ${rc}):\n${text}")
endif()
