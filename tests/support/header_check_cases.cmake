# What the header checks' own tests share: each runs a check script on small
# trees it makes and compares the verdict with what it expects.
#   include(${CMAKE_CURRENT_LIST_DIR}/../support/header_check_cases.cmake)
#   expect(<tree> <case name> <0 or 1> <regular expression the report must match>)
# CHECKER and COMPILER name the check and the compiler (given to the script by CTest).

function(expect dir case expected_rc expected_text)
  execute_process(COMMAND ${CHECKER} --compiler ${COMPILER} ${dir}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(expected_rc EQUAL 0 AND NOT rc EQUAL 0)
    message(FATAL_ERROR "${case}: the check failed on a sound tree:\n${out}${err}")
  endif()
  if(NOT expected_rc EQUAL 0 AND rc EQUAL 0)
    message(FATAL_ERROR "${case}: the check passed:\n${out}${err}")
  endif()
  if(NOT "${out}${err}" MATCHES "${expected_text}")
    message(FATAL_ERROR "${case}: the report does not name the fault (${expected_text}):\n${out}${err}")
  endif()
endfunction()
