# The folders of src/ as a one-way stack: a file may include its own folder
# and the folders of lower levels, never a folder of its own level or above.
# Run as a test: cmake -DSOURCE_DIR=<checkout> -P layer_includes.cmake
set(levels
  "platform session"
  "data labels"
  "model maintenance sheets"
  "desktop service"
  "controls"
  "frame"
  "waybill reports import"
  "records"
  "app"
  "tools")

set(level 0)
foreach(folders IN LISTS levels)
  separate_arguments(folders)
  foreach(folder IN LISTS folders)
    set(level_of_${folder} ${level})
  endforeach()
  math(EXPR level "${level} + 1")
endforeach()

set(faults 0)
file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}/src ${SOURCE_DIR}/src/*.h ${SOURCE_DIR}/src/*.cpp)
foreach(source IN LISTS sources)
  string(REGEX REPLACE "/.*" "" folder "${source}")
  if(NOT DEFINED level_of_${folder})
    message(SEND_ERROR "src/${source}: the folder ${folder} has no level in tests/layer_includes.cmake")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/src/${source} includes REGEX "^#include \"[a-z_]+/")
  foreach(line IN LISTS includes)
    string(REGEX REPLACE "^#include \"([a-z_]+)/.*" "\\1" used "${line}")
    if(used STREQUAL folder)
      continue()
    endif()
    if(NOT DEFINED level_of_${used})
      message(SEND_ERROR "src/${source}: ${line}: no folder ${used}")
      math(EXPR faults "${faults} + 1")
    elseif(NOT level_of_${used} LESS level_of_${folder})
      message(SEND_ERROR "src/${source}: ${line}: ${used} is not below ${folder}")
      math(EXPR faults "${faults} + 1")
    endif()
  endforeach()
endforeach()
if(faults GREATER 0)
  message(FATAL_ERROR "${faults} include(s) against the layer order")
endif()
