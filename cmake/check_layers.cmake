# Fails when a source file includes a header from a folder above its own, so that the layers
# keep pointing one way: a reader can learn the system bottom-up, and a change in a front
# cannot break the engine below it.
#   cmake -DSOURCE_DIR=<tree> -P check_layers.cmake
# Folders from the bottom up; a folder may include its own headers and those of folders
# before it in this list. Folders not listed (tests, fuzz, bench, tools) stand above all.
set(layers platform image hid protocol controller window app cli web)
# The fronts stand side by side at the top: the command line and the page share what they
# share through app/, never through each other.
set(fronts cli web)

if(NOT SOURCE_DIR)
  message(FATAL_ERROR "usage: cmake -DSOURCE_DIR=<tree> -P check_layers.cmake")
endif()

set(offences)
foreach(layer ${layers})
  list(FIND layers ${layer} rank)
  file(GLOB_RECURSE sources ${SOURCE_DIR}/${layer}/*.h ${SOURCE_DIR}/${layer}/*.cpp
       ${SOURCE_DIR}/${layer}/*.in)
  foreach(source ${sources})
    file(STRINGS ${source} includes REGEX "^[ \t]*#[ \t]*include[ \t]+\"[^\"/]+/")
    foreach(line ${includes})
      string(REGEX REPLACE "^[^\"]*\"([^\"/]+)/.*$" "\\1" folder "${line}")
      list(FIND layers ${folder} included_rank)
      list(FIND fronts ${layer} front)
      list(FIND fronts ${folder} included_front)
      set(other_front OFF)
      if(front GREATER -1 AND included_front GREATER -1 AND NOT folder STREQUAL layer)
        set(other_front ON)
      endif()
      if(other_front)
        file(RELATIVE_PATH name ${SOURCE_DIR} ${source})
        list(APPEND offences "  ${name} (${layer}) includes ${folder}/, another front")
      elseif(included_rank GREATER rank)
        file(RELATIVE_PATH name ${SOURCE_DIR} ${source})
        list(APPEND offences "  ${name} (${layer}) includes ${folder}/, a layer above it")
      endif()
    endforeach()
  endforeach()
endforeach()

if(offences)
  list(JOIN offences "\n" report)
  string(REPLACE ";" " < " order "${layers}")
  message(FATAL_ERROR "Includes that point up a layer (${order}):\n${report}")
endif()
