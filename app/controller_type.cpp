#include "app/controller_type.h"

#include "protocol/command_frame.h"
#include "protocol/device_probe.h"

namespace halvex {

namespace {

// The probe's only way of saying "supported" is to enable the update button.
class ButtonWatch final : public UpdateView {
 public:
  void EnableUpdateButton(bool enable) override { enabled = enabled || enable; }
  void SetProgress(uint32_t) override {}
  void ShowSuccessLabel() override {}
  void ShowSuccessMessage() override {}

  bool enabled = false;
};

}  // namespace

ProbeResult ProbeController(CHid& hid, RunState& state) {
  ButtonWatch button;
  CDeviceProbe(hid, state, button).ProbeDeviceType();
  ProbeResult result;
  result.supported = button.enabled;
  // A read that timed out leaves the buffer as it was, so it holds the last answer that came.
  const uint8_t* answer = state.g_ResponseBuf.data();
  if (IsAnswerTo(kReadReportArrived, answer, CMD_QUERY_TYPE)) {
    result.lastAnswer = LoadLe16(answer + kAnswerPayloadOffset);
  }
  return result;
}

std::optional<uint16_t> QueryControllerType(CHid& hid) {
  if (!hid.OpenDevice()) return std::nullopt;
  RunState state;
  ButtonWatch button;
  CDeviceProbe probe(hid, state, button);
  for (int attempt = 0; attempt < kProbeAttempts; ++attempt) {
    uint8_t type[2] = {};
    if (probe.QueryDeviceType(type, sizeof type)) return LoadLe16(type);
  }
  return std::nullopt;
}

}  // namespace halvex
