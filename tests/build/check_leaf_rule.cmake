# Proves that the build refuses a leaf library that links or includes the
# engine, and accepts one that keeps to the rule.
#   cmake -DQUILLO_SOURCE_DIR=... -DWORK=... -DGENERATOR=... -P check_leaf_rule.cmake
cmake_minimum_required(VERSION 3.25)
set(fixture ${QUILLO_SOURCE_DIR}/tests/build/leaf_rule)
file(REMOVE_RECURSE ${WORK})

# Runs one command and hands back its result and everything it printed.
function(run out_result out_log)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output
                  ERROR_VARIABLE output)
  set(${out_result} ${result} PARENT_SCOPE)
  set(${out_log} "${output}" PARENT_SCOPE)
endfunction()

# Writes the leaf folder of one shape and configures the fixture with it.
function(configure case out_result out_log)
  set(leaf ${WORK}/${case}/leaf)
  file(MAKE_DIRECTORY ${leaf})
  set(links quillo_common)
  if(case STREQUAL "links")
    set(links quillo_common quillo_core)
  endif()
  file(WRITE ${leaf}/CMakeLists.txt
       "quillo_leaf_library(quillo_pixels leaf.cpp)\n"
       "target_link_libraries(quillo_pixels PUBLIC ${links})\n"
       "quillo_check_leaf_links()\n")
  run(result output ${CMAKE_COMMAND} -S ${fixture} -B ${WORK}/${case} -G ${GENERATOR}
      -DCASE=${case} -DQUILLO_SOURCE_DIR=${QUILLO_SOURCE_DIR})
  set(${out_result} ${result} PARENT_SCOPE)
  set(${out_log} "${output}" PARENT_SCOPE)
endfunction()

configure(clean result log)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "a clean leaf library was refused at configure time:\n${log}")
endif()
run(result log ${CMAKE_COMMAND} --build ${WORK}/clean)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "a clean leaf library failed to build:\n${log}")
endif()

configure(links result log)
if(result EQUAL 0 OR NOT log MATCHES "links the engine library quillo_core")
  message(FATAL_ERROR "a leaf library linking the engine was not refused:\n${log}")
endif()

configure(includes result log)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "configuring the including leaf failed early:\n${log}")
endif()
run(result log ${CMAKE_COMMAND} --build ${WORK}/includes)
if(result EQUAL 0 OR NOT log MATCHES "includes engine headers")
  message(FATAL_ERROR "a leaf library including an engine header built:\n${log}")
endif()
file(REMOVE_RECURSE ${WORK})
