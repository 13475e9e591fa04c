# With -DVID=x formats that one id; without, checks a table of spellings of CONTROLLER_VID.
include(${FUNCTIONS})

if(DEFINED VID)
  halvex_udev_vendor_id(digits "${VID}")
  message("${VID} -> ${digits}")
  return()
endif()

set(cases "0x1209=1209" "0x45E=045E" "0X00ab=00AB" "4617=1209" "0=0000" "0xffff=FFFF")
foreach(case IN LISTS cases)
  string(REPLACE "=" ";" parts "${case}")
  list(GET parts 0 given)
  list(GET parts 1 expected)
  halvex_udev_vendor_id(digits "${given}")
  if(NOT digits STREQUAL expected)
    message(FATAL_ERROR "${given}: expected ${expected}, got ${digits}")
  endif()
endforeach()
