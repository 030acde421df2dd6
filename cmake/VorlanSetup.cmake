# vorlan_add_setup(<target>
#     [PACKAGE <file.msi>]          installer package embedded as the resource "msi"
#     [PRODUCT_CODE_TEXT <text>]    product code text to embed instead of the package's own
#     [NO_PRODUCT_CODE]             embed no product code
#     [OUTPUT_NAME <name>]          file name of the program without .exe (default: the target)
#     [OUTPUT_DIRECTORY <dir>]      where the program is written
#     [DEPENDS <targets or files>]) what must be built first (for a package made during the build)
#
# Makes a setup program: the wrapper's code, a manifest and version resource, the package's bytes
# unchanged, and its ProductCode (read from the package's Property table with msiinfo) as the
# resource "product_code". A package without a readable ProductCode fails the build.
function(vorlan_add_setup target)
  # Called from a parent project's folder too, where this project's variables are not set.
  get_filename_component(VORLAN_SETUP_DIR ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/.. ABSOLUTE)
  set(VORLAN_VERSION 1.0.0.0)
  cmake_parse_arguments(arg "NO_PRODUCT_CODE" "PACKAGE;PRODUCT_CODE_TEXT;OUTPUT_NAME;OUTPUT_DIRECTORY" "DEPENDS" ${ARGN})
  if(NOT arg_OUTPUT_NAME)
    set(arg_OUTPUT_NAME ${target})
  endif()
  set(work ${CMAKE_CURRENT_BINARY_DIR}/${target}.setup)
  file(MAKE_DIRECTORY ${work})

  set(VORLAN_MANIFEST ${VORLAN_SETUP_DIR}/wrapper/setup.manifest)
  set(VORLAN_OUTPUT_NAME ${arg_OUTPUT_NAME})
  string(REPLACE "." "," VORLAN_VERSION_COMMAS ${VORLAN_VERSION})
  set(VORLAN_PACKAGE_LINE "")
  set(VORLAN_PRODUCT_CODE_LINE "")
  set(depends)

  if(arg_PACKAGE)
    get_filename_component(package ${arg_PACKAGE} ABSOLUTE)
    set(VORLAN_PACKAGE_LINE "msi RCDATA \"${package}\"")
    list(APPEND depends ${package})
  endif()
  if(DEFINED arg_PRODUCT_CODE_TEXT)
    file(WRITE ${work}/product_code.bin.in "${arg_PRODUCT_CODE_TEXT}")
    configure_file(${work}/product_code.bin.in ${work}/product_code.bin COPYONLY)
    set(VORLAN_PRODUCT_CODE_LINE "product_code RCDATA \"${work}/product_code.bin\"")
    list(APPEND depends ${work}/product_code.bin)
  elseif(arg_PACKAGE AND NOT arg_NO_PRODUCT_CODE)
    find_program(VORLAN_MSIINFO msiinfo REQUIRED)
    add_custom_command(OUTPUT ${work}/product_code.bin
      COMMAND ${CMAKE_COMMAND} -DPACKAGE=${package} -DOUTPUT=${work}/product_code.bin -DMSIINFO=${VORLAN_MSIINFO}
              -P ${VORLAN_SETUP_DIR}/cmake/extract-product-code.cmake
      DEPENDS ${package} ${VORLAN_SETUP_DIR}/cmake/extract-product-code.cmake ${arg_DEPENDS}
      COMMENT "Reading the ProductCode of ${package}"
      VERBATIM)
    set(VORLAN_PRODUCT_CODE_LINE "product_code RCDATA \"${work}/product_code.bin\"")
    list(APPEND depends ${work}/product_code.bin)
  endif()

  configure_file(${VORLAN_SETUP_DIR}/wrapper/setup.rc.in ${work}/setup.rc @ONLY)
  set_source_files_properties(${work}/setup.rc PROPERTIES OBJECT_DEPENDS "${depends};${VORLAN_MANIFEST}")

  add_executable(${target} WIN32 $<TARGET_OBJECTS:vorlan_wrapper> ${work}/setup.rc)
  target_link_libraries(${target} PRIVATE vorlan)
  # Page-aligned sections let the package be mapped lazily instead of read into memory at start.
  target_link_options(${target} PRIVATE -mwindows -s -Wl,--file-alignment,0x1000 -Wl,--section-alignment,0x1000)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${arg_OUTPUT_NAME})
  if(arg_OUTPUT_DIRECTORY)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${arg_OUTPUT_DIRECTORY})
  endif()
  if(arg_DEPENDS)
    add_dependencies(${target} ${arg_DEPENDS})
  endif()
endfunction()
