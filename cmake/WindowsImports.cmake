cmake_minimum_required(VERSION 3.25)
# Fails unless the Windows program or DLL FILE imports only Windows' own
# DLLs and those in ALLOWED: no runtime DLL of the compiler (libgcc_s,
# libstdc++, libwinpthread), no codec's DLL.
# Run with -DOBJDUMP=<objdump> -DFILE=<file> [-DALLOWED=a.dll;b.dll].
set(windows_dlls kernel32.dll msvcrt.dll advapi32.dll user32.dll ntdll.dll bcrypt.dll
    shell32.dll ole32.dll userenv.dll)
execute_process(COMMAND ${OBJDUMP} -p ${FILE} OUTPUT_VARIABLE listing RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "${OBJDUMP} could not read ${FILE}")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" names "${listing}")
string(TOLOWER "${ALLOWED}" allowed)
set(foreign)
foreach(line IN LISTS names)
  string(REPLACE "DLL Name: " "" dll "${line}")
  string(TOLOWER "${dll}" dll)
  if(NOT dll IN_LIST windows_dlls AND NOT dll IN_LIST allowed)
    list(APPEND foreign ${dll})
  endif()
endforeach()
if(foreign)
  message(FATAL_ERROR "${FILE} imports ${foreign}")
endif()
message(STATUS "${FILE}: ${names}")
