# What `cmake --install` puts under the prefix, by component:
#   library        include/vorlan/ (the headers), lib/libvorlan.a and lib/cmake/Vorlan/: the CMake
#                  package (find_package(Vorlan CONFIG) gives Vorlan::vorlan), vorlan_add_setup,
#                  vorlan_add_custom_action and a MinGW-w64 toolchain file for projects that have
#                  none
#   windows_tool   bin/vorlan-pack.exe
#   linux_tool     bin/vorlan-pack (built with the host compiler)
#   sample         share/doc/vorlan/examples/custom-action/
#   documentation  share/doc/vorlan/: the licence, the third-party notices and the custom-action
#                  guide
# The packages of scripts/package.sh are made from these.
set(vorlan_cmake_dir lib/cmake/Vorlan)

install(FILES ${VORLAN_HEADERS} DESTINATION include/vorlan COMPONENT library)
install(TARGETS vorlan EXPORT VorlanTargets ARCHIVE DESTINATION lib COMPONENT library)
install(EXPORT VorlanTargets NAMESPACE Vorlan:: DESTINATION ${vorlan_cmake_dir} COMPONENT library)

include(CMakePackageConfigHelpers)
# The version file also turns away a 32-bit configuration: the library is built for x86_64.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/VorlanConfigVersion.cmake
  VERSION ${PROJECT_VERSION} COMPATIBILITY SameMajorVersion)
install(FILES
  ${CMAKE_CURRENT_SOURCE_DIR}/cmake/VorlanConfig.cmake
  ${CMAKE_CURRENT_BINARY_DIR}/VorlanConfigVersion.cmake
  ${CMAKE_CURRENT_SOURCE_DIR}/cmake/VorlanSetup.cmake
  ${CMAKE_CURRENT_SOURCE_DIR}/cmake/VorlanCustomAction.cmake
  ${CMAKE_CURRENT_SOURCE_DIR}/cmake/vorlan-check-imports.cmake
  ${CMAKE_CURRENT_SOURCE_DIR}/cmake/package-stamp.cmake
  ${CMAKE_CURRENT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake
  DESTINATION ${vorlan_cmake_dir} COMPONENT library)

install(FILES
  ${CMAKE_CURRENT_SOURCE_DIR}/samples/custom-action/CMakeLists.txt
  ${CMAKE_CURRENT_SOURCE_DIR}/samples/custom-action/README.md
  ${CMAKE_CURRENT_SOURCE_DIR}/samples/custom-action/greeting.cpp
  ${CMAKE_CURRENT_SOURCE_DIR}/samples/custom-action/greeting.wxs
  ${CMAKE_CURRENT_SOURCE_DIR}/samples/custom-action/greeting-wix4.wxs
  ${CMAKE_CURRENT_SOURCE_DIR}/samples/custom-action/readme.txt
  DESTINATION share/doc/vorlan/examples/custom-action COMPONENT sample)
install(FILES
  ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE
  ${CMAKE_CURRENT_SOURCE_DIR}/THIRD-PARTY-NOTICES
  ${CMAKE_CURRENT_SOURCE_DIR}/doc/custom-actions.md
  DESTINATION share/doc/vorlan COMPONENT documentation)
