#pragma once

// Include this header before anything that includes window/window_layer.h.
#include <string>

#include "platform/windows_header.h"

namespace halvex {

// Gives `control` the name that screen readers read for it, in place of its window text (a
// button's "USB_Update") or of nothing (a progress bar). The control answers WM_GETOBJECT
// with the system's own accessible object for it, whose role, state, value and place are
// unchanged, under that name. Call on the control's thread; a second call replaces the name,
// which goes with the window.
void SetAccessibleName(HWND control, const std::u16string& name);

}  // namespace halvex
