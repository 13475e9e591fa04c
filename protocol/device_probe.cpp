#include "protocol/device_probe.h"

#include <algorithm>
#include <cstring>

#include "protocol/command_frame.h"

namespace halvex {

bool IsSupportedDeviceType(uint16_t type) {
  return type >= kFirstSupportedType && type <= kLastSupportedType;
}

CDeviceProbe::CDeviceProbe(CHid& hid, RunState& state, UpdateView& view)
    : m_hid(hid), m_state(state), m_view(view) {}

ProbeResult CDeviceProbe::ProbeDeviceType() {
  ProbeResult result;
  // The worker owns the channel while an update runs.
  if (m_state.g_bUpdating.load()) return result;
  if (!m_hid.OpenDevice()) return result;
  return AskDeviceType();
}

ProbeResult CDeviceProbe::AskDeviceType() {
  ProbeResult result;
  result.ran = true;
  // All attempts are made even after an accepted answer; only a supported answer is told.
  for (int attempt = 0; attempt < kProbeAttempts; ++attempt) {
    uint8_t type[2] = {};
    if (!QueryDeviceType(type, sizeof type)) continue;
    result.lastAnswer = LoadLe16(type);
    if (IsSupportedDeviceType(*result.lastAnswer)) {
      result.supported = true;
      m_view.OnSupportedType();
    }
  }
  return result;
}

bool CDeviceProbe::QueryDeviceType(uint8_t* destination, uint32_t wanted) {
  SendProbeFrame(nullptr, 2, 0, 2, CMD_QUERY_TYPE, 0);
  uint8_t* answer = m_state.g_ResponseBuf.data();
  const ReadResult result = m_hid.ReadReport(answer, kFrameSize);
  if (!IsAnswerTo(result, answer, CMD_QUERY_TYPE)) return false;
  std::memcpy(destination, answer + kAnswerPayloadOffset, std::min<uint32_t>(wanted, kMaxPayload));
  return true;
}

void CDeviceProbe::SendProbeFrame(const uint8_t* payload, uint32_t length, uint32_t offset,
                                  uint32_t size, uint16_t cmd, uint16_t cmd_params) {
  const BuiltFrame frame =
      BuildFrame(FrameKind::kPlain, payload, length, offset, size, cmd, cmd_params);
  m_hid.WriteReport(frame.bytes.data(), 0, kFrameSize);
}

}  // namespace halvex
