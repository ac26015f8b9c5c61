# Leaf libraries (pixels, images, text, audio, the worker pool) know nothing of
# the Engine: spans and sizes in, status enums out. They may use common/ and
# platform/ and each other, never a folder of the engine group. The rule is
# checked twice, so that breaking it fails the build:
#  - every source and header of a leaf folder is scanned for includes of the
#    engine folders whenever one of them changes (a build step of the library);
#  - once every target is declared, quillo_check_leaf_links() walks each leaf
#    library's link dependencies and refuses any engine library among them.

# The folders of src/ that make up the engine group, and their libraries.
set(QUILLO_ENGINE_FOLDERS app core storage scriptdata vm objects graphics display sound files
    media devtools)
set(QUILLO_ENGINE_LIBRARIES quillo_core quillo_storage quillo_scriptdata quillo_vm quillo_objects
    quillo_graphics quillo_display quillo_sound quillo_files quillo_media quillo_devtools)
set(QUILLO_LEAF_INCLUDE_CHECK ${CMAKE_CURRENT_LIST_DIR}/CheckLeafIncludes.cmake)

# quillo_leaf_library(name sources...): a static library of the folder it is
# declared in, held to the leaf rule.
function(quillo_leaf_library name)
  add_library(${name} STATIC ${ARGN})
  set_property(GLOBAL APPEND PROPERTY QUILLO_LEAF_LIBRARIES ${name})
  file(GLOB_RECURSE files CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.h ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  string(REPLACE ";" "|" file_list "${files}")
  string(REPLACE ";" "|" folder_list "${QUILLO_ENGINE_FOLDERS}")
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${name}.leaf_rule)
  add_custom_command(OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -DLIBRARY=${name} -DFILES=${file_list} -DFOLDERS=${folder_list}
            -DSTAMP=${stamp} -P ${QUILLO_LEAF_INCLUDE_CHECK}
    DEPENDS ${files} ${QUILLO_LEAF_INCLUDE_CHECK}
    COMMENT "Checking that ${name} includes nothing of the engine"
    VERBATIM)
  add_custom_target(${name}_leaf_rule DEPENDS ${stamp})
  add_dependencies(${name} ${name}_leaf_rule)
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
endfunction()
