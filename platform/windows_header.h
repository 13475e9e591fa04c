#pragma once

// <windows.h> without the A/W macros whose names are also members of our own interfaces
// (the HID transport's RegisterDeviceNotification, the window layer's SetWindowText and
// others): with them, every file that saw both would rename those members. Include this
// instead of <windows.h>, before any header of ours; call the W functions by their full names.
#include <windows.h>

#undef RegisterDeviceNotification
#undef SetWindowText
#undef GetWindowText
#undef LoadIcon
#undef MessageBox
#undef GetOpenFileName
