# The program ships without its symbols: its file has no symbol table, as
# the cross binutils' objdump reads it.
#   cmake -DOBJDUMP=... -DPROGRAM=velto-setup.exe -P symbols_test.cmake
execute_process(COMMAND "${OBJDUMP}" -t "${PROGRAM}"
  OUTPUT_VARIABLE table ERROR_VARIABLE said RESULT_VARIABLE result TIMEOUT 60)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} -t ${PROGRAM} ended with ${result}: ${said}")
endif()
# Each entry of a table starts with its index in brackets.
string(REGEX MATCHALL "\n\\[ *[0-9]+\\]" entries "${table}")
list(LENGTH entries count)
if(count GREATER 0 OR NOT table MATCHES "SYMBOL TABLE:\nno symbols")
  message(FATAL_ERROR "${PROGRAM} carries a symbol table of ${count} entries; "
    "the release program is linked without it")
endif()
