#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace halvex {

// A HID device of the kernel's own, played through /dev/uhid: the kernel lists it, gives it a
// hidraw node and hands this program what is written to that node.
class UhidDevice {
 public:
  struct Identity {
    std::string name;
    uint16_t vendorId = 0;
    uint16_t productId = 0;
  };
  // What the kernel asked of the device: an output report (the report id first), or nothing
  // this program answers (start, stop, open, close, report requests already refused).
  struct Event {
    bool isOutput = false;
    std::vector<uint8_t> report;
  };

  UhidDevice() = default;
  ~UhidDevice();
  UhidDevice(const UhidDevice&) = delete;
  UhidDevice& operator=(const UhidDevice&) = delete;

  // Creates the device on the USB bus with the controller's report descriptor. False, with
  // errno set, when /dev/uhid cannot be opened or refuses.
  bool Create(const Identity& identity, const char* uhidPath = "/dev/uhid");
  // Takes the device off the bus, as a pulled cable would; it can be created again.
  void Destroy();
  bool Exists() const { return m_fd >= 0; }

  // Readable when the kernel has an event for the device.
  int Fd() const { return m_fd; }
  // Reads one event; false when the read failed.
  bool ReadEvent(Event& event);
  // Sends one input report of `length` data bytes (no report id: the device numbers none).
  bool SendInput(const uint8_t* data, size_t length);

 private:
  bool Refuse(uint32_t type, uint32_t id);

  int m_fd = -1;
};

}  // namespace halvex
