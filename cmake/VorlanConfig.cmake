# The installed vorlan library: find_package(Vorlan CONFIG REQUIRED), then link Vorlan::vorlan.
# Also offers vorlan_add_setup, which wraps packages with an installed vorlan-pack,
# vorlan_add_custom_action, which builds a custom-action DLL, and
# VORLAN_TOOLCHAIN_FILE, the MinGW-w64 toolchain file beside this one.
include(${CMAKE_CURRENT_LIST_DIR}/VorlanTargets.cmake)

set(VORLAN_TOOLCHAIN_FILE ${CMAKE_CURRENT_LIST_DIR}/mingw-w64-x86_64.cmake)
# Where vorlan-pack lies when it came with this library: bin/ of the same prefix (the Windows
# folder), or the bin/ beside the MinGW-w64 folder (/usr/x86_64-w64-mingw32 and /usr/bin).
get_filename_component(vorlan_prefix ${CMAKE_CURRENT_LIST_DIR}/../../.. ABSOLUTE)
set(VORLAN_PACK_HINTS ${vorlan_prefix}/bin ${vorlan_prefix}/../bin)
unset(vorlan_prefix)
include(${CMAKE_CURRENT_LIST_DIR}/VorlanSetup.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/VorlanCustomAction.cmake)
