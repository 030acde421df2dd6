# vorlan_add_setup(<target>
#     [PACKAGE <file.msi>]          installer package embedded as the resource "msi"
#     [PRODUCT_CODE_TEXT <text>]    product code text to embed instead of the package's own
#     [NO_PRODUCT_CODE]             embed no product code
#     [OUTPUT_NAME <name>]          file name of the program without .exe (default: the target)
#     [OUTPUT_DIRECTORY <dir>]      where the program is written
#     [DEPENDS <targets or files>]) what must be built first (for a package made during the build)
#
# Makes a setup program with vorlan-pack (the tool built from these sources, or else an installed
# one: VORLAN_PACK_HINTS, then the PATH): the prebuilt setup
# program with the package's bytes unchanged, its ProductCode as the resource "product_code" and
# a version resource from its Property table. A package without a readable ProductCode fails the
# build.
function(vorlan_add_setup target)
  cmake_parse_arguments(arg "NO_PRODUCT_CODE" "PACKAGE;PRODUCT_CODE_TEXT;OUTPUT_NAME;OUTPUT_DIRECTORY" "DEPENDS" ${ARGN})
  if(NOT arg_OUTPUT_NAME)
    set(arg_OUTPUT_NAME ${target})
  endif()
  if(arg_OUTPUT_DIRECTORY)
    set(dir ${arg_OUTPUT_DIRECTORY})
  elseif(CMAKE_RUNTIME_OUTPUT_DIRECTORY)
    set(dir ${CMAKE_RUNTIME_OUTPUT_DIRECTORY})
  else()
    set(dir ${CMAKE_CURRENT_BINARY_DIR})
  endif()
  get_filename_component(output ${dir}/${arg_OUTPUT_NAME}.exe ABSOLUTE BASE_DIR ${CMAKE_CURRENT_BINARY_DIR})

  if(TARGET vorlan_pack_native)
    set(tool ${VORLAN_PACK_NATIVE})
    set(depends ${tool} vorlan_pack_native ${arg_DEPENDS})
  else()
    find_program(VORLAN_PACK vorlan-pack HINTS ${VORLAN_PACK_HINTS} NO_CMAKE_FIND_ROOT_PATH)
    if(NOT VORLAN_PACK)
      message(FATAL_ERROR "vorlan_add_setup needs vorlan-pack: install it (the vorlan-pack package), "
        "or take vorlan-setup in with VORLAN_LIBRARY_ONLY set to OFF to build it")
    endif()
    set(tool ${VORLAN_PACK})
    set(depends ${tool} ${arg_DEPENDS})
  endif()
  set(command ${tool})
  if(arg_PACKAGE)
    get_filename_component(package ${arg_PACKAGE} ABSOLUTE)
    list(APPEND command ${package})
    # Checked on every build: a package whose date or size changed in either direction is wrapped
    # again.
    set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${target}.package-stamp)
    add_custom_target(${target}_package_check
      COMMAND ${CMAKE_COMMAND} -DPACKAGE=${package} -DSTAMP=${stamp} -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/package-stamp.cmake
      BYPRODUCTS ${stamp}
      VERBATIM)
    foreach(dependency ${arg_DEPENDS})
      # Files among them are the wrap's own inputs; targets must be built before the check.
      if(NOT IS_ABSOLUTE ${dependency} AND NOT EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${dependency})
        add_dependencies(${target}_package_check ${dependency})
      endif()
    endforeach()
    list(APPEND depends ${package} ${stamp} ${target}_package_check)
  else()
    list(APPEND command --no-package)
  endif()
  if(DEFINED arg_PRODUCT_CODE_TEXT)
    list(APPEND command --product-code-text ${arg_PRODUCT_CODE_TEXT})
  elseif(arg_NO_PRODUCT_CODE)
    list(APPEND command --no-product-code)
  endif()

  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${command} -o ${output}
    DEPENDS ${depends}
    COMMENT "Wrapping ${arg_PACKAGE} into ${output}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()
