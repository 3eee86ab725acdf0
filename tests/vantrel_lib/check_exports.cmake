# Fails unless the library exports exactly the seven device functions, by
# their plain names. Run with -DNM=<nm> -DLIBRARY=<libVANTREL_lib.so> (its
# dynamic symbol table) or -DOBJDUMP=<objdump> -DLIBRARY=<VANTREL_lib.dll>
# (its export table, where a 32-bit stdcall build must not show _NAME@BYTES).
if(OBJDUMP)
  execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
  # The rows of the name table, up to the blank line after it:
  # "\t[   0] VANTREL_Close".
  string(REGEX REPLACE ".*\\[Ordinal/Name Pointer\\] Table[\r\n]+" "" listing "${listing}")
  string(REGEX REPLACE "\n[ \t\r]*\n.*" "" listing "${listing}")
  string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\r\n]+" lines "${listing}")
else()
  execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                  OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
  string(REGEX MATCHALL "[^\n]+" lines "${listing}")
endif()
if(failed)
  message(FATAL_ERROR "could not list ${LIBRARY}")
endif()
set(exported)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^.* " "" name "${line}")
  list(APPEND exported ${name})
endforeach()
list(SORT exported)
set(expected
  VANTREL_Close VANTREL_DrawFullScreen VANTREL_GetDisplayConfiguration
  VANTREL_GetNumberOfDisplays VANTREL_Open VANTREL_SetAddress VANTREL_SetFrameStartAddress)
if(NOT exported STREQUAL expected)
  message(FATAL_ERROR "exported: ${exported}\nexpected: ${expected}")
endif()
