# Fails unless the library's dynamic symbol table defines exactly the seven
# device functions. Run with -DNM=<nm> -DLIBRARY=<libVANTREL_lib.so>.
execute_process(COMMAND ${NM} -D --defined-only ${LIBRARY}
                OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${NM} could not list ${LIBRARY}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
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
