# Turns a manual page into plain text with CR LF line ends, for systems
# without a manual reader.
#   cmake -DGROFF=groff -DINPUT=page.1 -DOUTPUT=page.txt -P man_to_text.cmake
execute_process(COMMAND ${GROFF} -t -man -Tascii -P-cbou -rLL=78n ${INPUT}
                OUTPUT_VARIABLE text RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "groff failed on ${INPUT}: ${err}")
endif()
string(REPLACE "\n" "\r\n" text "${text}")
file(WRITE ${OUTPUT} "${text}")
