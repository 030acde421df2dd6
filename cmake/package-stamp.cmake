# Rewrites STAMP when PACKAGE's time stamp or size differs from the ones recorded in it, so that a
# package replaced by one with an older date (a copy that kept its date, an unpacked archive) is
# wrapped again: a build tool only looks for inputs newer than the output.
# Run with -DPACKAGE=... -DSTAMP=...
file(TIMESTAMP "${PACKAGE}" time "%Y-%m-%dT%H:%M:%S" UTC)
file(SIZE "${PACKAGE}" size)
set(seen "${time} ${size}")
set(recorded "")
if(EXISTS "${STAMP}")
  file(READ "${STAMP}" recorded)
endif()
if(NOT recorded STREQUAL seen)
  file(WRITE "${STAMP}" "${seen}")
endif()
