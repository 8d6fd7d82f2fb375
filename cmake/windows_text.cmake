# Writes a text file for the Windows package with CR LF line ends: cmake -DINPUT=... -DOUTPUT=...
# [-DMANUAL_PAGE=ON -DGROFF=...] -P windows_text.cmake. A manual page is first set as plain text
# (UTF-8, no hyphenation, no overstriking).
if(MANUAL_PAGE)
  execute_process(COMMAND ${GROFF} -man -Tutf8 -rHY=0 -P-cbou ${INPUT}
                  OUTPUT_VARIABLE Text RESULT_VARIABLE Result)
  if(NOT Result EQUAL 0)
    message(FATAL_ERROR "groff could not set ${INPUT}")
  endif()
else()
  file(READ ${INPUT} Text)
endif()
string(REPLACE "\r\n" "\n" Text "${Text}")
string(REPLACE "\n" "\r\n" Text "${Text}")
file(WRITE ${OUTPUT} "${Text}")
