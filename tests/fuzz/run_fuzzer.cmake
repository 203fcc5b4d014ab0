# Runs one fuzz target for SECONDS from SEEDS (a ;-list of folders) into a fresh
# corpus WORK; fails when the fuzzer found a crash. (cmake -P, from CTest.)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/scratch)
set(ENV{TMPDIR} ${WORK}/scratch)
set(ENV{ASAN_OPTIONS} "abort_on_error=1")
set(ENV{UBSAN_OPTIONS} "print_stacktrace=1:halt_on_error=1")
execute_process(COMMAND ${FUZZER} -max_total_time=${SECONDS} -timeout=10 -rss_limit_mb=3072
                        -print_final_stats=1 -artifact_prefix=${WORK}/ ${WORK} ${SEEDS}
                RESULT_VARIABLE rc)
file(REMOVE_RECURSE ${WORK}/scratch)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the fuzzer found a fault (exit ${rc}); the input that shows it is in ${WORK}")
endif()
