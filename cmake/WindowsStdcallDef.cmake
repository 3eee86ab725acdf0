# Writes OUTPUT, the .def of the seven functions as a 32-bit program built
# __stdcall names them: NAME@BYTES, BYTES being what the arguments take on
# the stack (4 for each: every argument is a 32-bit number or a pointer),
# read from the declarations in HEADER. dlltool --kill-at then makes an
# import library whose _NAME@BYTES calls reach the DLL's plain NAME.
# Run with -DHEADER=<vantrel_lib.h> -DOUTPUT=<def>.
cmake_minimum_required(VERSION 3.25)
file(READ ${HEADER} header)
string(REGEX MATCHALL "VANTREL_CALL (VANTREL_[A-Za-z]+)\\(([^)]*)\\)" declarations "${header}")
list(LENGTH declarations count)
if(NOT count EQUAL 7)
  message(FATAL_ERROR "${HEADER}: ${count} declarations, not the seven functions")
endif()
set(text "LIBRARY VANTREL_lib.dll\nEXPORTS\n")
foreach(declaration IN LISTS declarations)
  string(REGEX REPLACE "VANTREL_CALL (VANTREL_[A-Za-z]+)\\(.*" "\\1" name "${declaration}")
  string(REGEX REPLACE ".*\\((.*)\\)" "\\1" parameters "${declaration}")
  set(bytes 0)
  if(NOT parameters STREQUAL "void")
    string(REPLACE "," ";" parameters "${parameters}")
    foreach(parameter IN LISTS parameters)
      if(NOT parameter MATCHES "^ *(std::int32_t|void\\*|const void\\*) [a-z]+$")
        message(FATAL_ERROR "${name}: argument '${parameter}' is not 4 bytes on i686")
      endif()
      math(EXPR bytes "${bytes} + 4")
    endforeach()
  endif()
  string(APPEND text "    ${name}@${bytes}\n")
endforeach()
file(WRITE ${OUTPUT} "${text}")
