#pragma once

#include <cstdint>

namespace halvex {

// The controller in update mode is recognised by these two ids alone.
#ifndef HALVEX_CONTROLLER_VID
#error "HALVEX_CONTROLLER_VID comes from the build (option CONTROLLER_VID)"
#endif
inline constexpr uint16_t CONTROLLER_VID = HALVEX_CONTROLLER_VID;
inline constexpr uint16_t kControllerPid = 0x3208;

}  // namespace halvex
