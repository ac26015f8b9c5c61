# Proves that a command whose handler does not exist fails the build: the slot
# table is compiled once from commands.def as it stands, and once from a copy
# in which the layer command names a handler nobody declares.
#   cmake -DQUILLO_SOURCE_DIR=... -DWORK=... -DCXX=... -P check_handler_binding.cmake
cmake_minimum_required(VERSION 3.25)
file(REMOVE_RECURSE ${WORK})

# Compiles commands/command_handlers.cpp with `definitions` found first on the
# include path, so that its commands.def replaces the project's.
function(compile_slot_table definitions out_result out_log)
  execute_process(
    COMMAND ${CXX} -std=c++20 -fsyntax-only -I${definitions} -I${QUILLO_SOURCE_DIR}/src
            ${QUILLO_SOURCE_DIR}/src/commands/command_handlers.cpp
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(${out_result} ${result} PARENT_SCOPE)
  set(${out_log} "${output}" PARENT_SCOPE)
endfunction()

file(READ ${QUILLO_SOURCE_DIR}/src/scriptdata/commands.def definitions)

file(WRITE ${WORK}/as_is/scriptdata/commands.def "${definitions}")
compile_slot_table(${WORK}/as_is result log)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the slot table does not compile from commands.def:\n${log}")
endif()

string(REPLACE "COMMAND(1, layer, layerCommand," "COMMAND(1, layer, missingLayerCommand,"
       broken "${definitions}")
if(broken STREQUAL definitions)
  message(FATAL_ERROR "the layer command's line in commands.def has changed; update this check")
endif()
file(WRITE ${WORK}/broken/scriptdata/commands.def "${broken}")
compile_slot_table(${WORK}/broken result log)
if(result EQUAL 0 OR NOT log MATCHES "missingLayerCommand")
  message(FATAL_ERROR "a command without a handler compiled:\n${log}")
endif()
file(REMOVE_RECURSE ${WORK})
