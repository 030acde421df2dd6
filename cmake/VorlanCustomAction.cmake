# vorlan_add_custom_action(<name> <sources>...)
#
# Builds <name>.dll, a custom-action DLL for Windows Installer, the way the installer needs it: a
# shared library without the "lib" prefix, linked to Vorlan::vorlan (which brings the static C and
# C++ run-time, so the DLL needs only Windows' own DLLs), stripped in Release and MinSizeRel builds
# (the DLL goes into the package and, wrapped, into the setup program). After each link a check
# fails the build when the DLL imports a DLL that is not part of Windows.
function(vorlan_add_custom_action name)
  if(NOT ARGN)
    message(FATAL_ERROR "vorlan_add_custom_action(${name}): no source files given")
  endif()
  add_library(${name} SHARED ${ARGN})
  target_link_libraries(${name} PRIVATE Vorlan::vorlan)
  set_target_properties(${name} PROPERTIES PREFIX "")
  target_link_options(${name} PRIVATE $<$<CONFIG:Release,MinSizeRel>:-s>)

  if(NOT CMAKE_OBJDUMP)
    message(FATAL_ERROR "vorlan_add_custom_action(${name}) needs the MinGW-w64 objdump (binutils) "
      "to check the DLL's imports; CMAKE_OBJDUMP is not set")
  endif()
  if(CMAKE_CXX_COMPILER)
    set(compiler ${CMAKE_CXX_COMPILER})
  else()
    set(compiler ${CMAKE_C_COMPILER})
  endif()
  add_custom_command(TARGET ${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -DDLL=$<TARGET_FILE:${name}> -DOBJDUMP=${CMAKE_OBJDUMP}
            -DCOMPILER=${compiler} -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/vorlan-check-imports.cmake
    VERBATIM)
endfunction()
