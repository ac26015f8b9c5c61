# Fails when a tool links the engine or SDL: by the target graph, which the
# configure step walked (LINKS, "program:library" entries), and by what the
# built programs load (ldd, through check_no_sdl_link.cmake).
#   cmake "-DBINARIES=prog1;prog2" "-DLINKS=qasm:quillo_core|..." -P check_tools_link_no_engine.cmake
cmake_minimum_required(VERSION 3.25)
if(LINKS)
  string(REPLACE "|" "\n  " report "${LINKS}")
  message(FATAL_ERROR "the tools link engine or SDL libraries; they build on the format "
                      "libraries alone:\n  ${report}")
endif()
include(${CMAKE_CURRENT_LIST_DIR}/check_no_sdl_link.cmake)
