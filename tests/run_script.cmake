# Runs one driver script against a fresh data directory. A script may name its options on a
# first line of the form "#! --seed 3 --network off". It runs in the script's directory, so
# relative paths there (--scenes) name files beside the script.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
file(STRINGS ${SCRIPT} first LIMIT_COUNT 1)
set(opts "")
if(first MATCHES "^#!(.*)$")
  separate_arguments(opts UNIX_COMMAND "${CMAKE_MATCH_1}")
endif()
get_filename_component(script_dir ${SCRIPT} DIRECTORY)
execute_process(COMMAND ${VARNOK} run ${SCRIPT} --data-dir ${WORK} --trace ${WORK}/trace.txt ${opts}
  WORKING_DIRECTORY ${script_dir} RESULT_VARIABLE rc ERROR_VARIABLE err OUTPUT_VARIABLE out)
if(NOT rc EQUAL 0)
  file(READ ${WORK}/trace.txt trace)
  message(FATAL_ERROR "script ${SCRIPT} exited ${rc}\n${err}\n--- trace ---\n${trace}")
endif()
