# Runs one driver script against a fresh data directory. A script may name its options on a
# first line of the form "#! --seed 3 --network off"; {tests} stands for the tests directory.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(STRINGS ${SCRIPT} first LIMIT_COUNT 1)
set(opts "")
if(first MATCHES "^#!(.*)$")
  string(REPLACE "{tests}" "${TESTS}" line "${CMAKE_MATCH_1}")
  separate_arguments(opts UNIX_COMMAND "${line}")
endif()
execute_process(COMMAND ${VARNOK} run ${SCRIPT} --data-dir ${WORK} --trace ${WORK}/trace.txt ${opts}
  RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0)
  file(READ ${WORK}/trace.txt trace)
  message(FATAL_ERROR "script ${SCRIPT} exited ${rc}\n${err}\n--- trace ---\n${trace}")
endif()
