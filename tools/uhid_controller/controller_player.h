#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "controller/virtual_controller.h"

namespace halvex {

class Clock;

// The controller of a known scenario, by name, with the vendor id given, as a program that
// plays it for hours needs it: without a record of every report.
std::shared_ptr<VirtualController> MakePlayedController(const std::string& scenario,
                                                        uint16_t vendorId);

// Plays a virtual controller behind a report pipe of the system: output reports go into the
// controller model, its answers come out when they are due, on the clock given, in the order
// a read of the built-in virtual bus would return them.
class ControllerPlayer {
 public:
  // Sends one input report's data bytes (without the report id); false when it failed.
  using SendInput = std::function<bool(const uint8_t* data, size_t length)>;

  ControllerPlayer(VirtualHidDevice& device, Clock& clock);

  // One output report, the report id first. False when the controller leaves the bus instead
  // of taking it (a scenario's unplug).
  bool TakeOutputReport(const uint8_t* report, size_t length);

  // Milliseconds until the next answer is due, 0 when one is due now, -1 when none waits.
  int MsUntilNextAnswer();

  // Sends every answer that is due; false when a send failed.
  bool SendDueAnswers(const SendInput& send);

 private:
  VirtualHidDevice& m_device;
  Clock& m_clock;
  std::deque<VirtualHidDevice::PendingAnswer> m_outbox;
};

}  // namespace halvex
