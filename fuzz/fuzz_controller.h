#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <deque>
#include <memory>

#include "controller/virtual_controller.h"

namespace halvex::fuzzing {

// A controller whose every answer is chosen by the fuzz input: on time, never, late, naming
// another command, with garbled lead or cmd bytes, behind a stale answer, acknowledged but not
// carried out, or the controller leaving the bus. Once the input runs out it behaves.
//
// Checksum answers stay true to the block asked for and are never sent unasked: an answer
// carries nothing that tells which block it is for, so a controller that sent the checksum of
// another block would defeat any host, and that is not a fault of this one.
class FuzzController final : public VirtualHidDevice {
 public:
  FuzzController(FuzzedDataProvider& input, const VirtualControllerSettings& settings);

  const VirtualController& Honest() const { return *m_honest; }
  VirtualController& Honest() { return *m_honest; }

  void OnOutputReport(const uint8_t* report, size_t length, uint64_t nowMs,
                      std::deque<PendingAnswer>& outbox) override;
  bool WantsUnplug() override;

 private:
  enum class Action : uint8_t {
    kAnswer,
    kSilent,
    kLate,
    kOtherCommand,
    kWrongLead,
    kWrongCmdField,
    kStaleFirst,
    kNotCarriedOut,
    kUnplug,
    kMaxValue = kUnplug,
  };

  uint16_t AnotherCommand(uint16_t asked);
  void Garble(Action action, uint16_t asked, PendingAnswer& answer);

  FuzzedDataProvider& m_input;
  std::unique_ptr<VirtualController> m_honest;  // carries the requests out and answers them
  bool m_unplug = false;
};

}  // namespace halvex::fuzzing
