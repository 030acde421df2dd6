# Cross build for 64-bit Windows with MinGW-w64 (posix threads); tests run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)

set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# CMake packages are not re-rooted: re-rooted folders would all be searched before the given ones,
# so the MinGW-w64 folder's copy of a package would beat one that -DCMAKE_PREFIX_PATH names. The
# MinGW-w64 folder is searched instead as the first of the system's prefixes, after the caller's.
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE NEVER)
if(NOT "${CMAKE_FIND_ROOT_PATH}" IN_LIST CMAKE_SYSTEM_PREFIX_PATH)
  list(PREPEND CMAKE_SYSTEM_PREFIX_PATH ${CMAKE_FIND_ROOT_PATH})
endif()

set(CMAKE_CROSSCOMPILING_EMULATOR wine)
