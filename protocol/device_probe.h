#pragma once

#include <cstdint>

#include "hid/chid.h"
#include "protocol/run_state.h"
#include "protocol/update_view.h"

namespace halvex {

inline constexpr uint16_t kFirstSupportedType = 0x201E;
inline constexpr uint16_t kLastSupportedType = 0x2021;
inline constexpr int kProbeAttempts = 10;

// Asks a found controller for its device type and enables the update button for a supported
// one. Opens the channel that a following update uses.
class CDeviceProbe {
 public:
  CDeviceProbe(CHid& hid, RunState& state, UpdateView& view);

  void ProbeDeviceType();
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
