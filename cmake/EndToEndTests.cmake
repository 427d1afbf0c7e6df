# End-to-end tests are Python scripts in tests/e2e. They are always
# registered; where Python or a tool they need is missing when the test runs,
# the test is reported as skipped with the reason.
#
#   matchkey_add_e2e_test(NAME SCRIPT [TIMEOUT SECONDS]
#                         [NEEDS TOOL[:PACKAGE]...] [ENVIRONMENT VAR=VALUE...])
find_package(Python3 COMPONENTS Interpreter)

function(matchkey_add_e2e_test name script)
  cmake_parse_arguments(PARSE_ARGV 2 E2E "" "TIMEOUT" "NEEDS;ENVIRONMENT")
  if(NOT E2E_TIMEOUT)
    set(E2E_TIMEOUT 300)
  endif()
  add_test(NAME ${name}
    COMMAND sh ${PROJECT_SOURCE_DIR}/tests/e2e/run.sh "${Python3_EXECUTABLE}"
            ${PROJECT_SOURCE_DIR}/tests/e2e/${script} ${E2E_NEEDS})
  set_tests_properties(${name} PROPERTIES
    SKIP_RETURN_CODE 77 TIMEOUT ${E2E_TIMEOUT} ENVIRONMENT "${E2E_ENVIRONMENT}")
endfunction()
