#pragma once

#include <memory>
#include <string>

#include "tools/uhid_controller/controller_player.h"
#include "tools/usbredir_controller/usbredir_device.h"

namespace halvex {

class Clock;

// The controller plugged into QEMU's bus through one usbredir connection: each plug brings a
// fresh controller of the scenario named, each unplug (the rig's, or the scenario's own)
// takes it off the bus and leaves its flash in the flash file.
class UsbredirSession {
 public:
  // `fd` is the connection from QEMU; `flashOut` empty writes no flash.
  UsbredirSession(int fd, uint16_t vendorId, std::string flashOut, Clock& clock);

  UsbredirDevice& Device() { return m_device; }
  // False when the flash could not be written.
  bool Plug(const std::string& scenario);
  bool Unplug();
  bool Plugged() const { return m_device.Plugged(); }
  // The scenario unplugged the controller since the last call; Unplug writes its flash.
  bool TakeScenarioUnplug();

  // Milliseconds until the controller's next answer is due; -1 when none waits.
  int MsUntilNextAnswer();
  void SendDueAnswers();

 private:
  void TakeOutput(const uint8_t* data, size_t length);

  uint16_t m_vendorId;
  std::string m_flashOut;
  Clock& m_clock;
  UsbredirDevice m_device;
  std::shared_ptr<VirtualController> m_controller;
  std::unique_ptr<ControllerPlayer> m_player;
  bool m_scenarioUnplugged = false;
};

}  // namespace halvex
