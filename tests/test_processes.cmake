# Run after a test executable is built (cmake -P): lists its cases and writes
# the CTest tests that run them, each test one process.
#
#   -DEXECUTABLE=... -DNAME=... -DOUTPUT=... -DGROUP_SIZE=... -DCORPUS_PROCESSES=...
#
# A suite whose name has "Corpus" in it (the sweeps over the shared corpus, a
# case per file, and the cases on single corpus files) runs in
# CORPUS_PROCESSES processes, which GoogleTest's sharding deals its cases to
# in turn, named "Suite (shard I of N)"; a suite of no more cases runs a
# process per case, under the case's own name. The other cases run together,
# whole suites in the order of the executable, GROUP_SIZE cases or more (the
# rows of a table counted as one; or one larger suite) to a process, named
# "NAME/FirstSuite..LastSuite"; GoogleTest names every case and its outcome
# in the test's output.
execute_process(COMMAND ${EXECUTABLE} --gtest_list_tests TIMEOUT 120
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${EXECUTABLE} --gtest_list_tests failed (${result}):\n${listing}${errors}")
endif()

# The suites in order, each with its cases.
set(suites "")
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
foreach(line IN LISTS lines)
  string(REGEX REPLACE " *#.*" "" line "${line}")
  if(line MATCHES "^([^ ].*)\\.$")
    set(suite ${CMAKE_MATCH_1})
    list(APPEND suites ${suite})
    set(cases_${suite} "")
    set(tests_${suite} "")
  elseif(line MATCHES "^  +([^ ]+)$")
    set(case ${CMAKE_MATCH_1})
    if(NOT case MATCHES "^DISABLED_" AND NOT suite MATCHES "(^|/)DISABLED_")
      list(APPEND cases_${suite} ${case})
      # The rows of a table (cases "Test/Row") count as one case of their
      # group: they are short, and a process is not.
      string(REGEX REPLACE "/.*" "" test "${case}")
      list(APPEND tests_${suite} ${test})
    endif()
  endif()
endforeach()

set(script "")
# ARGN: further variables of the process's environment.
function(add_process name filter cost)
  list(PREPEND ARGN QT_QPA_PLATFORM=offscreen)
  string(APPEND script "add_test([==[${name}]==] [==[${EXECUTABLE}]==] [==[--gtest_filter=${filter}]==])\n"
                       "set_tests_properties([==[${name}]==] PROPERTIES ENVIRONMENT [==[${ARGN}]==] "
                       "COST ${cost} TIMEOUT 900)\n")
  set(script "${script}" PARENT_SCOPE)
endfunction()

set(group_suites "")
set(group_filter "")
set(group_cases 0)
function(flush_group)
  if(group_cases EQUAL 0)
    return()
  endif()
  list(GET group_suites 0 first)
  list(GET group_suites -1 last)
  if(first STREQUAL last)
    set(name "${NAME}/${first}")
  else()
    set(name "${NAME}/${first}..${last}")
  endif()
  add_process("${name}" "${group_filter}" ${group_cases})
  set(script "${script}" PARENT_SCOPE)
  set(group_suites "" PARENT_SCOPE)
  set(group_filter "" PARENT_SCOPE)
  set(group_cases 0 PARENT_SCOPE)
endfunction()

foreach(suite IN LISTS suites)
  list(LENGTH cases_${suite} count)
  if(count EQUAL 0)
    continue()
  endif()
  list(REMOVE_DUPLICATES tests_${suite})
  list(LENGTH tests_${suite} tests)
  if(suite MATCHES "Corpus")
    # Long: processes of their own, started first.
    if(count GREATER CORPUS_PROCESSES)
      math(EXPR last "${CORPUS_PROCESSES} - 1")
      foreach(index RANGE ${last})
        math(EXPR shard "${index} + 1")
        add_process("${suite} (shard ${shard} of ${CORPUS_PROCESSES})" "${suite}.*" 1000
                    GTEST_TOTAL_SHARDS=${CORPUS_PROCESSES} GTEST_SHARD_INDEX=${index})
      endforeach()
    else()
      foreach(case IN LISTS cases_${suite})
        add_process("${suite}.${case}" "${suite}.${case}" 1000)
      endforeach()
    endif()
    continue()
  endif()
  list(APPEND group_suites ${suite})
  if(group_filter STREQUAL "")
    set(group_filter "${suite}.*")
  else()
    string(APPEND group_filter ":${suite}.*")
  endif()
  math(EXPR group_cases "${group_cases} + ${tests}")
  if(group_cases GREATER_EQUAL GROUP_SIZE)
    flush_group()
  endif()
endforeach()
flush_group()

file(WRITE "${OUTPUT}" "${script}")
