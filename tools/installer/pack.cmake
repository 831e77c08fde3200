# cmake -DSTUB=<installer> -DAPP=<desktop app> -DOUT=<packed installer> -P pack.cmake
# Appends the app and a trailer "\nVELTO-PAYLOAD <20-digit size>\n" to the installer.
execute_process(COMMAND ${CMAKE_COMMAND} -E cat ${STUB} ${APP} OUTPUT_FILE ${OUT}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "packing ${OUT} failed")
endif()
file(SIZE ${APP} size)
string(LENGTH "${size}" digits)
math(EXPR padding "20 - ${digits}")
string(REPEAT "0" ${padding} zeros)
file(APPEND ${OUT} "\nVELTO-PAYLOAD ${zeros}${size}\n")
file(CHMOD ${OUT} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
     WORLD_READ WORLD_EXECUTE)
