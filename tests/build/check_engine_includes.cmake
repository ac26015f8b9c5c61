# Holds the engine's folders to the layer map of docs/architecture.md: every
# include of another engine folder must point down. core/ (the Engine context
# and error reports), common/, platform/ and the leaf libraries may be included
# from anywhere; the leaf rule keeps the leaves themselves out of the engine.
#   cmake -DQUILLO_SOURCE_DIR=... -P check_engine_includes.cmake
cmake_minimum_required(VERSION 3.25)

set(engine_folders storage scriptdata objects graphics display sound files media devtools vm
    commands core app)

# The engine folders each folder may include, besides itself.
set(allowed_storage "")
set(allowed_scriptdata storage)
set(allowed_objects "")
set(allowed_graphics objects scriptdata storage)
set(allowed_display graphics objects scriptdata storage)
set(allowed_sound objects storage)
set(allowed_files scriptdata storage)
set(allowed_media "")
set(allowed_devtools scriptdata storage)
set(allowed_vm storage scriptdata objects graphics display sound files media devtools)
set(allowed_commands ${allowed_vm} vm)
set(allowed_core ${allowed_commands} commands)
set(allowed_app ${allowed_core})

set(violations "")
foreach(folder ${engine_folders})
  file(GLOB_RECURSE files ${QUILLO_SOURCE_DIR}/src/${folder}/*.h
       ${QUILLO_SOURCE_DIR}/src/${folder}/*.cpp)
  set(refused ${engine_folders})
  list(REMOVE_ITEM refused core ${folder} ${allowed_${folder}})
  foreach(file ${files})
    file(STRINGS ${file} includes REGEX "^#include \"[a-z_]+/")
    foreach(line ${includes})
      string(REGEX REPLACE "^#include \"([a-z_]+)/.*" "\\1" target "${line}")
      if(target IN_LIST refused)
        file(RELATIVE_PATH shown ${QUILLO_SOURCE_DIR} ${file})
        string(APPEND violations "  ${shown}: ${line}\n")
      endif()
    endforeach()
  endforeach()
endforeach()

if(violations)
  message(FATAL_ERROR "engine includes that point up or sideways "
                      "(docs/architecture.md, the layer map):\n${violations}")
endif()

# Proves the check itself: it must refuse an include that points up.
if(NOT SELF_TESTED)
  set(fake ${WORK}/src/objects)
  file(REMOVE_RECURSE ${WORK})
  file(MAKE_DIRECTORY ${fake})
  file(WRITE ${fake}/upward.h "#include \"graphics/layers.h\"\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DQUILLO_SOURCE_DIR=${WORK} -DSELF_TESTED=1
                          -P ${CMAKE_CURRENT_LIST_FILE}
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  file(REMOVE_RECURSE ${WORK})
  if(result EQUAL 0 OR NOT output MATCHES "src/objects/upward.h")
    message(FATAL_ERROR "the include check let an upward include through:\n${output}")
  endif()
endif()
