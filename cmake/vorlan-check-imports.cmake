# Fails when the Windows program or DLL given as DLL imports a DLL that is not part of Windows.
# Run with -DDLL=... -DOBJDUMP=<MinGW-w64 objdump> -DCOMPILER=<MinGW-w64 compiler>
#
# A Windows DLL is one that MinGW-w64 has an import library for under the DLL's own name
# (kernel32.dll: libkernel32.a), or an API set (api-ms-win-*, ext-ms-*). The compiler's run-time
# DLLs (libstdc++-6.dll, libgcc_s_seh-1.dll, libwinpthread-1.dll) have none, nor have a project's
# own DLLs; the installer would not find them beside an action that runs from a temporary folder.
execute_process(COMMAND ${OBJDUMP} -p ${DLL} OUTPUT_VARIABLE dump RESULT_VARIABLE status ERROR_VARIABLE error)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "cannot read the imports of ${DLL}: ${error}")
endif()
string(REGEX MATCHALL "DLL Name: [^\r\n]+" lines "${dump}")
if(NOT lines)
  message(FATAL_ERROR "no imports read from ${DLL}")
endif()
set(foreign)
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^DLL Name: " "" dll "${line}")
  string(STRIP "${dll}" dll)
  string(TOLOWER "${dll}" dll)
  if(dll MATCHES "^(api|ext)-ms-")
    continue()
  endif()
  string(REGEX REPLACE "\\.dll$" "" base "${dll}")
  execute_process(COMMAND ${COMPILER} -print-file-name=lib${base}.a OUTPUT_VARIABLE found
    OUTPUT_STRIP_TRAILING_WHITESPACE)
  # The compiler prints the bare name back when it finds no such file.
  if(found STREQUAL "lib${base}.a" OR NOT EXISTS "${found}")
    list(APPEND foreign ${dll})
  endif()
endforeach()
if(foreign)
  list(JOIN foreign ", " foreign)
  message(FATAL_ERROR "${DLL} imports ${foreign}, which Windows does not have: link the run-time "
    "statically (Vorlan::vorlan does) and put no DLL of your own between the action and Windows")
endif()
