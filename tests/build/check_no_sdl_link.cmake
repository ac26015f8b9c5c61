# Fails when one of the programs loads SDL: each is run through ldd, which lists
# every shared library the program needs, directly or through another one.
#   cmake "-DBINARIES=prog1;prog2" -P check_no_sdl_link.cmake
cmake_minimum_required(VERSION 3.25)
if(NOT BINARIES)
  message(FATAL_ERROR "no programs to check (BINARIES)")
endif()
foreach(binary ${BINARIES})
  execute_process(COMMAND ldd ${binary} RESULT_VARIABLE result OUTPUT_VARIABLE libraries
                  ERROR_VARIABLE libraries)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "ldd could not read ${binary}:\n${libraries}")
  endif()
  if(libraries MATCHES "libSDL2")
    message(FATAL_ERROR "${binary} loads SDL2, which only the SDL backend may link:\n${libraries}")
  endif()
endforeach()
