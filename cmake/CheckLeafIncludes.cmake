# Build step of every leaf library (see LeafLibraries.cmake): fails when one of
# its files includes a header of an engine folder.
#   cmake -DLIBRARY=name -DFILES=a|b -DFOLDERS=core|vm [-DALLOWED=vm/x.h|core/y.h]
#         -DSTAMP=path -P CheckLeafIncludes.cmake
# ALLOWED lists the engine-folder headers the library may include anyway (the
# format libraries' pure headers).
cmake_minimum_required(VERSION 3.25)
string(REPLACE "|" ";" files "${FILES}")
string(REPLACE "|" ";" folders "${FOLDERS}")
string(REPLACE "|" ";" allowed "${ALLOWED}")
list(JOIN folders "|" alternatives)
set(offences "")
foreach(file ${files})
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](${alternatives})/")
  foreach(line ${lines})
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*).*$" "\\1" included "${line}")
    if(included IN_LIST allowed)
      continue()
    endif()
    string(STRIP "${line}" line)
    list(APPEND offences "  ${file}: ${line}")
  endforeach()
endforeach()
if(offences)
  list(JOIN offences "\n" report)
  message(FATAL_ERROR "${LIBRARY} includes engine headers; a library held to the leaf rule "
                      "knows nothing of the Engine:\n${report}")
endif()
file(TOUCH ${STAMP})
