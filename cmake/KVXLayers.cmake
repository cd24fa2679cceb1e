# Layers of the build: every platform folder and every module folder is declared
# once, below the folders it may use, and becomes one target:
#
#   kvx_platform_folder(<Name> [USES <folder>...] [LIBS <imported target>...])
#   kvx_module(<Name> [USES <folder>...] [LIBS <imported target>...] [PROTECTED])
#
# A folder with sources becomes an OBJECT library (its *.cpp and internal/*.cpp)
# compiled with the include directories of itself and of the folders it may use
# (the closure of USES), nothing more; a folder of headers only becomes an
# INTERFACE library. The order of declaration is the layer order: USES may name
# only folders declared before. PROTECTED marks a folder whose headers are shared
# between modules but are not for hosts: they are installed only when a public
# header needs them.
#
# kvx_check_layers() then reads every #include "..." of every declared folder and
# fails when one reaches a folder that the includer may not use, or the
# internal/ folder of another folder. The same check runs again under ctest
# (cmake/KVXLayerCheck.cmake) on sources edited since the last configure.
#
# Allowed edges up are few and listed in docs/ARCHITECTURE.md:
#   - a list header KVXLISTP_<Class>.h or KVXLISTV_<Class>.h may include <Class>.h;
#   - kvx_allow_include(<Folder>/<file> <Folder it may reach>) for one source file.

include_guard(GLOBAL)

set(KVX_LAYER_CHECK_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/KVXLayerCheck.cmake)

function(_kvx_declare_folder kind name)
  cmake_parse_arguments(PARSE_ARGV 2 arg "PROTECTED" "" "USES;LIBS")
  file(RELATIVE_PATH declared_in ${CMAKE_SOURCE_DIR} ${CMAKE_CURRENT_LIST_FILE})
  if(arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${declared_in}: ${kind}(${name}): unknown arguments ${arg_UNPARSED_ARGUMENTS}")
  endif()
  get_property(declared GLOBAL PROPERTY KVX_LAYER_NAMES)
  if(name IN_LIST declared)
    message(FATAL_ERROR "${declared_in}: ${kind}(${name}): ${name} is declared twice")
  endif()
  set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${name})
  if(NOT IS_DIRECTORY ${dir})
    message(FATAL_ERROR "${declared_in}: ${kind}(${name}): no folder ${dir}")
  endif()
  set(closure)
  set(libs ${arg_LIBS})
  foreach(used ${arg_USES})
    if(NOT used IN_LIST declared)
      message(FATAL_ERROR "${declared_in}: ${kind}(${name} USES ${used}): ${used} is not declared above ${name}. "
                          "A folder may use only folders of lower layers, declared before it.")
    endif()
    get_property(used_closure GLOBAL PROPERTY KVX_LAYER_${used}_CLOSURE)
    get_property(used_libs GLOBAL PROPERTY KVX_LAYER_${used}_ALL_LIBS)
    list(APPEND closure ${used} ${used_closure})
    list(APPEND libs ${used_libs})
  endforeach()
  list(REMOVE_DUPLICATES closure)
  if(libs)
    list(REMOVE_DUPLICATES libs)
  endif()

  set_property(GLOBAL APPEND PROPERTY KVX_LAYER_NAMES ${name})
  set_property(GLOBAL PROPERTY KVX_LAYER_${name}_DIR ${dir})
  set_property(GLOBAL PROPERTY KVX_LAYER_${name}_KIND ${kind})
  set_property(GLOBAL PROPERTY KVX_LAYER_${name}_DECLARED_IN ${declared_in})
  set_property(GLOBAL PROPERTY KVX_LAYER_${name}_CLOSURE "${closure}")
  set_property(GLOBAL PROPERTY KVX_LAYER_${name}_PROTECTED ${arg_PROTECTED})
  set_property(GLOBAL PROPERTY KVX_LAYER_${name}_LIBS "${arg_LIBS}")
  # The libraries of the folders it uses come with them: their headers may
  # include the libraries' headers.
  set_property(GLOBAL PROPERTY KVX_LAYER_${name}_ALL_LIBS "${libs}")

  set(include_dirs ${dir})
  foreach(used ${closure})
    get_property(used_dir GLOBAL PROPERTY KVX_LAYER_${used}_DIR)
    list(APPEND include_dirs ${used_dir})
  endforeach()
  set_property(GLOBAL PROPERTY KVX_LAYER_${name}_INCLUDE_DIRS "${include_dirs}")

  if(kind STREQUAL "kvx_platform_folder")
    set(target KVXPlatform${name})
  else()
    set(target ${name})
  endif()
  set_property(GLOBAL PROPERTY KVX_LAYER_${name}_TARGET ${target})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/internal/*.cpp)
  if(sources)
    add_library(${target} OBJECT ${sources})
    target_include_directories(${target} PRIVATE ${include_dirs})
    if(libs)
      target_link_libraries(${target} PRIVATE ${libs})
    endif()
    # Sources written to build with or without the task-parallel runtime see
    # that they have it.
    if("TBB::tbb" IN_LIST libs)
      target_compile_definitions(${target} PRIVATE KVX_HAVE_TBB=1)
    endif()
  else()
    add_library(${target} INTERFACE)
  endif()
endfunction()

function(kvx_platform_folder name)
  _kvx_declare_folder(kvx_platform_folder ${name} ${ARGN})
endfunction()

function(kvx_module name)
  _kvx_declare_folder(kvx_module ${name} ${ARGN})
endfunction()

# One source file reaches a folder its own folder may not use. The file is
# compiled with that folder's include directories too.
function(kvx_allow_include file folder)
  get_property(declared GLOBAL PROPERTY KVX_LAYER_NAMES)
  if(NOT folder IN_LIST declared)
    message(FATAL_ERROR "kvx_allow_include(${file} ${folder}): ${folder} is not declared")
  endif()
  set(path ${CMAKE_CURRENT_SOURCE_DIR}/${file})
  if(NOT EXISTS ${path})
    message(FATAL_ERROR "kvx_allow_include(${file} ${folder}): no file ${path}")
  endif()
  set_property(GLOBAL APPEND PROPERTY KVX_LAYER_EXCEPTIONS "${path}=${folder}")
  get_property(dirs GLOBAL PROPERTY KVX_LAYER_${folder}_INCLUDE_DIRS)
  set_property(SOURCE ${path} APPEND PROPERTY INCLUDE_DIRECTORIES ${dirs})
endfunction()

# Every folder under iRoot must have been declared by kind (kvx_module or
# kvx_platform_folder) in iDeclaredIn.
function(kvx_require_declared root kind declared_in)
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${root} ${root}/*)
  get_property(declared GLOBAL PROPERTY KVX_LAYER_NAMES)
  foreach(child ${children})
    if(IS_DIRECTORY ${root}/${child} AND NOT child IN_LIST declared)
      file(RELATIVE_PATH shown ${CMAKE_SOURCE_DIR} ${root}/${child})
      message(FATAL_ERROR "The folder ${shown} is not declared. Declare it in ${declared_in} with one line "
                          "${kind}(${child} USES <folders it may use>), below the folders it uses "
                          "(the layer order of docs/ARCHITECTURE.md).")
    endif()
  endforeach()
endfunction()

# Names, folders and allowed uses of every declared folder, for the check.
function(kvx_write_layer_map path)
  get_property(names GLOBAL PROPERTY KVX_LAYER_NAMES)
  get_property(exceptions GLOBAL PROPERTY KVX_LAYER_EXCEPTIONS)
  set(text "# Written by cmake/KVXLayers.cmake at configure time.\n")
  string(APPEND text "set(KVX_LAYER_ROOT \"${CMAKE_SOURCE_DIR}\")\n")
  string(APPEND text "set(KVX_LAYER_NAMES \"${names}\")\n")
  string(APPEND text "set(KVX_LAYER_EXCEPTIONS \"${exceptions}\")\n")
  foreach(name ${names})
    foreach(key DIR CLOSURE DECLARED_IN KIND PROTECTED)
      get_property(value GLOBAL PROPERTY KVX_LAYER_${name}_${key})
      string(APPEND text "set(KVX_LAYER_${name}_${key} \"${value}\")\n")
    endforeach()
  endforeach()
  file(WRITE ${path} "${text}")
endfunction()

# Writes the map to iMapFile and checks every include now; the headers to install
# (public ones and the protected ones that they need) come back in iInstallVar
# as pairs "<folder name>|<header path>".
function(kvx_check_layers map_file install_var)
  kvx_write_layer_map(${map_file})
  set(KVX_LAYER_MAP ${map_file})
  include(${KVX_LAYER_CHECK_SCRIPT})
  kvx_run_layer_check(${map_file} errors installed)
  if(errors)
    string(REPLACE ";" "\n  " text "${errors}")
    message(FATAL_ERROR "Layer check failed:\n  ${text}\n"
                        "Move the code to a folder that may use what it includes, or, when the layer order allows it, "
                        "add the folder to the USES of the includer's declaration (docs/ARCHITECTURE.md).")
  endif()
  set(${install_var} "${installed}" PARENT_SCOPE)
endfunction()

# The shared library of every folder declared by iKind: their objects, their
# include directories for the build tree, the one include directory of the
# installed package, and the libraries the folders link.
function(kvx_add_layer_library library kind)
  get_property(names GLOBAL PROPERTY KVX_LAYER_NAMES)
  set(objects)
  set(dirs)
  set(libs)
  foreach(name ${names})
    get_property(name_kind GLOBAL PROPERTY KVX_LAYER_${name}_KIND)
    if(NOT name_kind STREQUAL kind)
      continue()
    endif()
    get_property(target GLOBAL PROPERTY KVX_LAYER_${name}_TARGET)
    get_property(dir GLOBAL PROPERTY KVX_LAYER_${name}_DIR)
    get_property(name_libs GLOBAL PROPERTY KVX_LAYER_${name}_LIBS)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "OBJECT_LIBRARY")
      list(APPEND objects $<TARGET_OBJECTS:${target}>)
    endif()
    list(APPEND dirs $<BUILD_INTERFACE:${dir}>)
    list(APPEND libs ${name_libs})
  endforeach()
  add_library(${library} SHARED ${objects})
  target_include_directories(${library} PUBLIC ${dirs}
    $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/KVXPolyhedralOperators>)
  # Installed headers may include the libraries' headers (the task-parallel
  # runtime's containers): hosts link them too, with the same definitions.
  if(libs)
    list(REMOVE_DUPLICATES libs)
    target_link_libraries(${library} PUBLIC ${libs})
    if("TBB::tbb" IN_LIST libs)
      target_compile_definitions(${library} PUBLIC KVX_HAVE_TBB=1)
      set_property(GLOBAL PROPERTY KVX_PACKAGE_NEEDS_TBB TRUE)
    endif()
  endif()
endfunction()
