# Leaf libraries (pixels, images, text, audio, the worker pool) know nothing of
# the Engine: spans and sizes in, status enums out. They may use common/ and
# platform/ and each other, never a folder of the engine group. The rule is
# checked twice, so that breaking it fails the build:
#  - every source and header of a leaf folder is scanned for includes of the
#    engine folders whenever one of them changes (a build step of the library);
#  - once every target is declared, quillo_check_leaf_links() walks each leaf
#    library's link dependencies and refuses any engine library among them (and
#    refuses SDL to the leaf and the engine libraries alike).
#
# Two more kinds of library keep to the same rule:
#  - a format library is the pure part of an engine folder (the compiled-data
#    and pack formats beside their engine-side loaders) that the engine and the
#    tools both link; it names its files, and only those are scanned;
#  - a tool library (the writers, qasm, qpack) may include the format
#    libraries' headers, nothing else of the engine folders.
# The includes a library may make of engine folders are the format libraries'
# headers: a format library's own and those of format libraries declared before it.

# The folders of src/ that make up the engine group, and their libraries.
set(QUILLO_ENGINE_FOLDERS app core storage scriptdata vm commands objects graphics display sound files
    media devtools)
set(QUILLO_ENGINE_LIBRARIES quillo_core quillo_storage quillo_scriptdata quillo_vm quillo_commands quillo_objects
    quillo_graphics quillo_display quillo_sound quillo_files quillo_media quillo_devtools)
set(QUILLO_LEAF_INCLUDE_CHECK ${CMAKE_CURRENT_LIST_DIR}/CheckLeafIncludes.cmake)

# quillo_leaf_library(name sources...): a static library of the folder it is
# declared in, held to the leaf rule.
function(quillo_leaf_library name)
  add_library(${name} STATIC ${ARGN})
  set_property(GLOBAL APPEND PROPERTY QUILLO_LEAF_LIBRARIES ${name})
  file(GLOB_RECURSE files CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  _quillo_include_rule(${name} "${files}" "")
endfunction()

# A build step of `name`: scans `files` for includes of the engine folders that
# are not in `allowed` (paths as written in the include, "scriptdata/x.h").
function(_quillo_include_rule name files allowed)
  string(REPLACE ";" "|" file_list "${files}")
  string(REPLACE ";" "|" folder_list "${QUILLO_ENGINE_FOLDERS}")
  string(REPLACE ";" "|" allowed_list "${allowed}")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${name}.leaf_rule)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DLIBRARY=${name} -DFILES=${file_list} -DFOLDERS=${folder_list}
            -DALLOWED=${allowed_list} -DSTAMP=${stamp} -P ${QUILLO_LEAF_INCLUDE_CHECK}
    DEPENDS ${files} ${QUILLO_LEAF_INCLUDE_CHECK}
    COMMENT "Checking that ${name} includes nothing of the engine"
    VERBATIM)
  add_custom_target(${name}_leaf_rule DEPENDS ${stamp})
  add_dependencies(${name} ${name}_leaf_rule)
endfunction()

# quillo_format_library(name SOURCES files... HEADERS files...): a static library
# of the pure files of an engine folder, held to the leaf rule for exactly these
# files.
function(quillo_format_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;HEADERS")
  add_library(${name} STATIC ${arg_SOURCES})
  set_property(GLOBAL APPEND PROPERTY QUILLO_LEAF_LIBRARIES ${name})
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  set(included ${arg_HEADERS})
  list(TRANSFORM included PREPEND ${folder}/)
  set_property(GLOBAL APPEND PROPERTY QUILLO_FORMAT_HEADERS ${included})
  get_property(allowed GLOBAL PROPERTY QUILLO_FORMAT_HEADERS)
  set(files ${arg_SOURCES} ${arg_HEADERS})
  list(TRANSFORM files PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  _quillo_include_rule(${name} "${files}" "${allowed}")
endfunction()

# quillo_tool_library(name SOURCES files... [SHARED_HEADERS paths...]): a static
# library of a tools/ folder, held to the leaf rule except that it may include
# the format libraries' headers. SHARED_HEADERS names pure headers of an engine
# folder that belong to no format library (src/devtools/compiler_link_protocol.h);
# they are scanned with the folder and may be included.
function(quillo_tool_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "SOURCES;SHARED_HEADERS")
  add_library(${name} STATIC ${arg_SOURCES})
  set_property(GLOBAL APPEND PROPERTY QUILLO_LEAF_LIBRARIES ${name})
  file(GLOB_RECURSE files CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  get_property(allowed GLOBAL PROPERTY QUILLO_FORMAT_HEADERS)
  foreach(header ${arg_SHARED_HEADERS})
    list(APPEND files ${header})
    file(RELATIVE_PATH included ${PROJECT_SOURCE_DIR}/src ${header})
    list(APPEND allowed ${included})
  endforeach()
  _quillo_include_rule(${name} "${files}" "${allowed}")
endfunction()

# Collects every target `target` links, directly or through other targets.
function(_quillo_link_closure target out)
  set(seen "")
  set(pending ${target})
  while(pending)
    list(POP_FRONT pending current)
    if(NOT TARGET ${current} OR current IN_LIST seen)
      continue()
    endif()
    list(APPEND seen ${current})
    get_target_property(aliased ${current} ALIASED_TARGET)
    if(aliased)
      list(APPEND pending ${aliased})
    endif()
    get_target_property(type ${current} TYPE)
    set(links "")
    if(NOT type STREQUAL "INTERFACE_LIBRARY")
      get_target_property(direct ${current} LINK_LIBRARIES)
      if(direct)
        list(APPEND links ${direct})
      endif()
    endif()
    get_target_property(interface ${current} INTERFACE_LINK_LIBRARIES)
    if(interface)
      list(APPEND links ${interface})
    endif()
    foreach(link ${links})
      # $<LINK_ONLY:x> and similar wrappers around a target name.
      string(REGEX REPLACE "^\\$<LINK_ONLY:(.*)>$" "\\1" link "${link}")
      list(APPEND pending ${link})
    endforeach()
  endwhile()
  set(${out} ${seen} PARENT_SCOPE)
endfunction()

# Only the SDL backend and the programs that choose it (quillo, the backend's
# own tests) may reach SDL; the engine and the leaf libraries use the platform
# interface alone.
set(QUILLO_SDL_LIBRARIES quillo_platform_sdl PkgConfig::SDL2)

# The engine and SDL libraries among everything `targets` link, as "target:library".
function(quillo_engine_links out)
  set(found "")
  foreach(target ${ARGN})
    _quillo_link_closure(${target} closure)
    foreach(library ${closure})
      if(library IN_LIST QUILLO_ENGINE_LIBRARIES OR library IN_LIST QUILLO_SDL_LIBRARIES)
        list(APPEND found ${target}:${library})
      endif()
    endforeach()
  endforeach()
  set(${out} ${found} PARENT_SCOPE)
endfunction()

function(quillo_check_leaf_links)
  get_property(leaves GLOBAL PROPERTY QUILLO_LEAF_LIBRARIES)
  foreach(leaf ${leaves})
    _quillo_link_closure(${leaf} closure)
    foreach(library ${closure})
      if(library IN_LIST QUILLO_ENGINE_LIBRARIES)
        message(FATAL_ERROR "Leaf library ${leaf} links the engine library ${library}; "
                            "a leaf library knows nothing of the Engine")
      endif()
    endforeach()
  endforeach()
  foreach(library ${leaves} ${QUILLO_ENGINE_LIBRARIES})
    _quillo_link_closure(${library} closure)
    foreach(sdl ${QUILLO_SDL_LIBRARIES})
      if(sdl IN_LIST closure)
        message(FATAL_ERROR "${library} links ${sdl}; only the SDL backend and the programs "
                            "that choose it may")
      endif()
    endforeach()
  endforeach()
endfunction()
