# Build step of every leaf library (see LeafLibraries.cmake): fails when one of
# its files includes a header of an engine folder.
#   cmake -DLIBRARY=name -DFILES=a|b -DFOLDERS=core|vm -DSTAMP=path -P CheckLeafIncludes.cmake
string(REPLACE "|" ";" files "${FILES}")
string(REPLACE "|" ";" folders "${FOLDERS}")
list(JOIN folders "|" alternatives)
set(offences "")
foreach(file ${files})
  file(STRINGS ${file} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<](${alternatives})/")
  foreach(line ${lines})
    string(STRIP "${line}" line)
    list(APPEND offences "  ${file}: ${line}")
  endforeach()
endforeach()
if(offences)
  list(JOIN offences "\n" report)
  message(FATAL_ERROR "Leaf library ${LIBRARY} includes engine headers; a leaf library knows "
                      "nothing of the Engine:\n${report}")
endif()
file(TOUCH ${STAMP})
