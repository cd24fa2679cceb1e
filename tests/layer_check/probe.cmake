# Configures small trees declared with cmake/KVXLayers.cmake and checks that the
# layer check accepts the sound one and stops each wrong one with a message that
# names the file, the include and the declaration to change.
#   cmake -DKVX_SOURCE_DIR=<repository> -DKVX_WORK_DIR=<scratch> -P probe.cmake

cmake_minimum_required(VERSION 3.25)
set(failures)

# The sound tree: Low at the bottom, Shared (protected) over it, High on top.
# Shared's list header of a High class names that class (the allowed edge up),
# and Low's source uses Low's internal header.
set(KVX_PROBE_DECLARATIONS "kvx_module(Low)\nkvx_module(Shared PROTECTED USES Low)\nkvx_module(High USES Shared)\n")
set(KVX_PROBE_FILES
  "Low/Low.h=#pragma once\nstruct Low {};\n"
  "Low/internal/LowDetail.h=#pragma once\n"
  "Low/Low.cpp=#include \"Low.h\"\n#include \"internal/LowDetail.h\"\n"
  "Shared/SharedUtil.h=#pragma once\n#include \"Low.h\"\n"
  "Shared/Unused.h=#pragma once\n"
  "Shared/KVXLISTP_HighThing.h=#pragma once\n#include \"HighThing.h\"\n"
  "High/HighThing.h=#pragma once\n#include \"SharedUtil.h\"\n"
  "High/HighThing.cpp=#include \"HighThing.h\"\n#include \"KVXLISTP_HighThing.h\"\n")

# Writes the tree (the sound files, then iOverrides "path=content") and
# configures it; iExpected is "ok" or a regular expression the failure must show.
function(probe name declarations expected)
  set(tree ${KVX_WORK_DIR}/${name})
  file(REMOVE_RECURSE ${tree})
  file(WRITE ${tree}/CMakeLists.txt
    "cmake_minimum_required(VERSION 3.25)\nproject(LayerProbe CXX)\n"
    "include(${KVX_SOURCE_DIR}/cmake/KVXLayers.cmake)\nadd_subdirectory(mods)\n"
    "kvx_check_layers(\${CMAKE_BINARY_DIR}/KVXLayerMap.cmake installed)\n"
    "file(WRITE \${CMAKE_BINARY_DIR}/installed.txt \"\${installed}\")\n")
  file(WRITE ${tree}/mods/CMakeLists.txt
    "${declarations}kvx_require_declared(\${CMAKE_CURRENT_SOURCE_DIR} kvx_module mods/CMakeLists.txt)\n")
  foreach(entry ${KVX_PROBE_FILES} ${ARGN})
    string(FIND "${entry}" "=" at)
    string(SUBSTRING "${entry}" 0 ${at} path)
    math(EXPR at "${at} + 1")
    string(SUBSTRING "${entry}" ${at} -1 content)
    file(WRITE ${tree}/mods/${path} "${content}")
  endforeach()
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${tree} -B ${tree}/build -G Ninja
    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(REGEX REPLACE "[ \n]+" " " text "${out}${err}")
  if(expected STREQUAL "ok")
    if(NOT rc EQUAL 0)
      set(failures ${failures} "${name}: the sound tree was refused: ${text}" PARENT_SCOPE)
    endif()
  elseif(rc EQUAL 0)
    set(failures ${failures} "${name}: configured although it is wrong" PARENT_SCOPE)
  elseif(NOT text MATCHES "${expected}")
    set(failures ${failures} "${name}: the message does not match \"${expected}\": ${text}" PARENT_SCOPE)
  endif()
endfunction()

probe(sound "${KVX_PROBE_DECLARATIONS}" ok)
set(installed_file ${KVX_WORK_DIR}/sound/build/installed.txt)
if(EXISTS ${installed_file})
  file(READ ${installed_file} installed)
  # Public headers and the protected header a public one includes; neither the
  # unused protected headers nor internal ones.
  foreach(header Low.h HighThing.h SharedUtil.h)
    if(NOT installed MATCHES "/${header}(;|$)")
      list(APPEND failures "sound: ${header} is not installed: ${installed}")
    endif()
  endforeach()
  foreach(header LowDetail.h Unused.h KVXLISTP_HighThing.h)
    if(installed MATCHES "/${header}(;|$)")
      list(APPEND failures "sound: ${header} is installed: ${installed}")
    endif()
  endforeach()
endif()

probe(include_up "${KVX_PROBE_DECLARATIONS}"
  "mods/Low/Low.h includes \"HighThing.h\" of High, which Low may not use .*declared in mods/CMakeLists.txt"
  "Low/Low.h=#pragma once\n#include \"HighThing.h\"\n")
probe(include_up_from_source "${KVX_PROBE_DECLARATIONS}"
  "mods/Shared/Shared.cpp includes \"HighThing.h\" of High, which Shared may not use"
  "Shared/Shared.cpp=#include \"HighThing.h\"\n")
probe(internal_of_another_folder "${KVX_PROBE_DECLARATIONS}"
  "mods/High/HighThing.cpp includes \"internal/LowDetail.h\", a header of the internal/ folder of Low"
  "High/HighThing.cpp=#include \"internal/LowDetail.h\"\n")
probe(installed_header_includes_internal "${KVX_PROBE_DECLARATIONS}"
  "mods/Low/Low.h is installed for hosts but includes the internal header LowDetail.h"
  "Low/Low.h=#pragma once\n#include \"internal/LowDetail.h\"\n")
probe(undeclared_folder "${KVX_PROBE_DECLARATIONS}"
  "folder mods/Extra is not declared\\. Declare it in mods/CMakeLists.txt with one line kvx_module\\(Extra USES"
  "Extra/Extra.h=#pragma once\n")
probe(uses_a_higher_layer "kvx_module(Low USES High)\nkvx_module(Shared PROTECTED USES Low)\nkvx_module(High USES Shared)\n"
  "kvx_module\\(Low USES High\\): High is not declared above Low")

# Under ctest the check reads the sources as they are now: an include added
# after the configure is caught without configuring again.
probe(sound_then_edited "${KVX_PROBE_DECLARATIONS}" ok)
file(WRITE ${KVX_WORK_DIR}/sound_then_edited/mods/Low/Low.h "#pragma once\n#include \"HighThing.h\"\n")
execute_process(COMMAND ${CMAKE_COMMAND} -DKVX_LAYER_MAP=${KVX_WORK_DIR}/sound_then_edited/build/KVXLayerMap.cmake
  -P ${KVX_SOURCE_DIR}/cmake/KVXLayerCheck.cmake RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT "${out}${err}" MATCHES "Low.h includes \"HighThing.h\" of High")
  list(APPEND failures "sound_then_edited: the check run by ctest missed the new include: ${out}${err}")
endif()

if(failures)
  string(REPLACE ";" "\n" text "${failures}")
  message(FATAL_ERROR "${text}")
endif()
message(STATUS "The layer check accepts the sound tree and stops every wrong one")
