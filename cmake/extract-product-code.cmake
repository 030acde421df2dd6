# Reads the ProductCode from an installer package's Property table and writes it as 38 ASCII
# characters without a terminator. Run with -DPACKAGE=... -DOUTPUT=... [-DMSIINFO=...].
if(NOT MSIINFO)
  set(MSIINFO msiinfo)
endif()
file(REMOVE "${OUTPUT}")
execute_process(COMMAND "${MSIINFO}" export "${PACKAGE}" Property
  RESULT_VARIABLE result OUTPUT_VARIABLE properties ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "Cannot read the Property table of ${PACKAGE}: ${errors}")
endif()
string(REGEX MATCH "(^|\n)ProductCode\t([^\r\n]*)" line "${properties}")
set(code "${CMAKE_MATCH_2}")
# CMake's regular expressions have no counted repetition: spell the digit groups out.
set(hex "[0-9A-Fa-f]")
string(REPEAT "${hex}" 4 hex4)
string(REPEAT "${hex}" 8 hex8)
string(REPEAT "${hex}" 12 hex12)
if(NOT code MATCHES "^[{]${hex8}-${hex4}-${hex4}-${hex4}-${hex12}[}]$")
  message(FATAL_ERROR "${PACKAGE} has no readable ProductCode (found '${code}'); no setup program is made")
endif()
string(TOUPPER "${code}" code)
file(WRITE "${OUTPUT}" "${code}")
