#pragma once

#include <string>

namespace halvex {

// A name for the controller at `path` that stays the same while it is plugged into the same
// place, for the name of its log: its USB port path where the system tells it ("usb-1-1.2"),
// else the device path. Each system's own (device_identity_linux.cpp, _win32.cpp).
std::string StableDeviceIdentity(const std::string& path);

// `text` as a file name that every system takes: each run of characters other than letters,
// digits, '.', '-' and '_' becomes one '_', with none at either end, and never "." or "..".
std::string SafeFileName(const std::string& text);

}  // namespace halvex
