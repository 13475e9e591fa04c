#pragma once

#include <cstdint>
#include <optional>

#include "hid/chid.h"
#include "protocol/run_state.h"
#include "protocol/update_view.h"

namespace halvex {

inline constexpr uint16_t kFirstSupportedType = 0x201E;
inline constexpr uint16_t kLastSupportedType = 0x2021;
inline constexpr int kProbeAttempts = 10;

// What the probe learned. Nothing at all when it did not run (an update owns the channel) or
// could not open the channel.
struct ProbeResult {
  bool ran = false;                    // the channel opened and the questions went out
  bool supported = false;              // an answer named a supported type
  std::optional<uint16_t> lastAnswer;  // the type of the last answer, if any came
};

// Asks a found controller for its device type and tells the view of each supported answer. Opens
// the channel that a following update uses.
class CDeviceProbe {
 public:
  CDeviceProbe(CHid& hid, RunState& state, UpdateView& view);

  // Opens the channel and asks; nothing while an update runs.
  ProbeResult ProbeDeviceType();
  // Asks on a channel that is open already: the part that waits on the controller.
  ProbeResult AskDeviceType();
  bool QueryDeviceType(uint8_t* destination, uint32_t wanted);
  void SendProbeFrame(const uint8_t* payload, uint32_t length, uint32_t offset, uint32_t size,
                      uint16_t cmd, uint16_t cmd_params);

 private:
  CHid& m_hid;
  RunState& m_state;
  UpdateView& m_view;
};

bool IsSupportedDeviceType(uint16_t type);

}  // namespace halvex
