# vorlan_add_setup(<target>
#     PACKAGE <file.msi>            installer package embedded as the resource "msi"
#     [ICON <file.ico>]             the program's icon
#     [PRODUCT_NAME <text>] [PRODUCT_VERSION <version>] [COMPANY <text>] [DESCRIPTION <text>]
#     [COPYRIGHT <text>]            the version resource's texts instead of the package's values
#     [EXECUTION_LEVEL <level>]     asInvoker (default), highestAvailable or requireAdministrator
#     [PRODUCT_CODE_TEXT <text>]    product code text to embed instead of the package's own (a GUID)
#     [OUTPUT_NAME <name>]          file name of the program without .exe (default: the target)
#     [OUTPUT_DIRECTORY <dir>]      where the program is written
#     [DEPENDS <targets or files>]) what must be built first (for a package made during the build)
#
# Makes a setup program with vorlan-pack (the tool built from these sources, or else an installed
# one: VORLAN_PACK_HINTS, then the PATH): the prebuilt setup
# program with the package's bytes unchanged, its ProductCode as the resource "product_code" and
# a version resource from its Property table. A package without a readable ProductCode fails the
# build.
#
# For this project's tests only, FIXTURE_OPTIONS <options...> wraps with the tool's test-fixture
# build, which takes the options that make deliberately broken programs (--no-package,
# --no-product-code, a --product-code-text the program cannot parse); PACKAGE may then be left out.
function(vorlan_add_setup target)
  set(texts PRODUCT_NAME PRODUCT_VERSION COMPANY DESCRIPTION COPYRIGHT EXECUTION_LEVEL PRODUCT_CODE_TEXT)
  cmake_parse_arguments(arg "" "PACKAGE;ICON;OUTPUT_NAME;OUTPUT_DIRECTORY;${texts}" "DEPENDS;FIXTURE_OPTIONS" ${ARGN})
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

  if(DEFINED arg_FIXTURE_OPTIONS)
    if(NOT TARGET vorlan_pack_native)
      message(FATAL_ERROR "vorlan_add_setup: FIXTURE_OPTIONS is for vorlan-setup's own tests")
    endif()
    set(tool ${VORLAN_PACK_FIXTURES})
    set(depends ${tool} vorlan_pack_native ${arg_DEPENDS})
  elseif(TARGET vorlan_pack_native)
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
  elseif(NOT DEFINED arg_FIXTURE_OPTIONS)
    message(FATAL_ERROR "vorlan_add_setup(${target}): PACKAGE is missing")
  endif()
  if(arg_ICON)
    get_filename_component(icon ${arg_ICON} ABSOLUTE)
    list(APPEND command --icon ${icon})
    list(APPEND depends ${icon})
  endif()
  foreach(keyword ${texts})
    if(DEFINED arg_${keyword})
      string(TOLOWER ${keyword} option)
      string(REPLACE "_" "-" option ${option})
      # The "=" form, so that a text starting with "-" stays a value.
      list(APPEND command "--${option}=${arg_${keyword}}")
    endif()
  endforeach()
  list(APPEND command ${arg_FIXTURE_OPTIONS})

  add_custom_command(OUTPUT ${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${command} --quiet -o ${output}
    DEPENDS ${depends}
    COMMENT "Wrapping ${arg_PACKAGE} into ${output}"
    VERBATIM)
  add_custom_target(${target} ALL DEPENDS ${output})
endfunction()
