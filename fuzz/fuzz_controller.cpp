/*
 * Puts misbehaviour chosen by the fuzz input between the host and an honest virtual controller.
 * Each output report draws one action; unless that is an unplug, the honest controller handles the
 * report into a local queue, whose answers are then garbled, dropped or passed on to the caller's
 * outbox. An unplug only sets a flag, which the next WantsUnplug call returns and clears. All
 * draws share one input, so changing their order changes what a saved input replays.
 */
#include "fuzz/fuzz_controller.h"

#include <algorithm>
#include <vector>

#include "protocol/command_frame.h"

namespace halvex::fuzzing {

namespace {

// Where the fields of a request and of an answer lie in a 65-byte report.
constexpr size_t kRequestCmdAt = 2;
constexpr size_t kRequestDataLenAt = 6;
constexpr size_t kRequestSizeAt = 10;
constexpr size_t kRequestOffsetAt = 14;
// An answer's command lies one byte later than a request's, at 3 instead of 2, because the marker
// precedes it.
constexpr size_t kAnswerLeadAt = 1;
constexpr size_t kAnswerMarkerAt = 2;
constexpr size_t kAnswerCmdAt = 3;
constexpr size_t kAnswerCmdParamsAt = 5;

// The flash range that a request changes: the chunk of a write, the unit of an erase.
struct Touched {
  size_t from = 0;
  size_t length = 0;
};

// The range is clamped to the flash so that it can be copied out and back without passing the end.
// With a flash of 0x10000, an erase of 0x1000 at 0xF800 gives from 0xF800 and length 0x800; an
// offset beyond the end gives length 0.
Touched TouchedBy(const uint8_t* report, size_t flashSize) {
  const uint16_t cmd = LoadLe16(report + kRequestCmdAt);
  Touched touched;
  if (cmd == CMD_WRITE_DATA) {
    touched.length = std::min<size_t>(LoadLe16(report + kRequestDataLenAt), kMaxPayload);
  } else if (cmd == CMD_ERASE) {
    touched.length = LoadLe32(report + kRequestSizeAt);
  } else {
    return {};
  }
  touched.from = std::min<size_t>(LoadLe32(report + kRequestOffsetAt), flashSize);
  touched.length = std::min(touched.length, flashSize - touched.from);
  return touched;
}

}  // namespace

FuzzController::FuzzController(FuzzedDataProvider& input, const VirtualControllerSettings& settings)
    : VirtualHidDevice("fuzz:controller", settings.vendorId, settings.productId),
      m_input(input),
      m_honest(std::make_unique<VirtualController>(settings)) {}

bool FuzzController::WantsUnplug() {
  const bool wants = m_unplug;
  m_unplug = false;
  return wants;
}

uint16_t FuzzController::AnotherCommand(uint16_t asked) {
  // Never CMD_BLOCK_CRC: see the class comment.
  const uint16_t named = m_input.PickValueInArray<uint16_t>(
      {CMD_WRITE_DATA, CMD_ERASE, CMD_END_UPDATE, CMD_FLASH_INFO, CMD_SAVE_HEAD, 0x0000, 0xFFFF});
  // Keeps the result apart from the command asked: when CMD_ERASE is both asked and drawn,
  // CMD_QUERY_TYPE comes back.
  return named == asked ? CMD_QUERY_TYPE : named;
}

void FuzzController::Garble(Action action, uint16_t asked, PendingAnswer& answer) {
  switch (action) {
    case Action::kLate:
      answer.readyAtMs += m_input.ConsumeIntegralInRange<uint32_t>(1, 12000);
      break;
    case Action::kOtherCommand:
      StoreLe16(&answer.report[kAnswerCmdParamsAt], AnotherCommand(asked));
      break;
    case Action::kWrongLead:
      if (m_input.ConsumeBool()) {
        answer.report[kAnswerLeadAt] = m_input.ConsumeIntegralInRange<uint8_t>(1, 0xFF);
      } else {
        // The mask is never zero, so the XOR is sure to change the marker.
        answer.report[kAnswerMarkerAt] ^= m_input.ConsumeIntegralInRange<uint8_t>(1, 0xFF);
      }
      break;
    case Action::kWrongCmdField:
      StoreLe16(&answer.report[kAnswerCmdAt], m_input.ConsumeIntegralInRange<uint16_t>(1, 0xFFFF));
      break;
    default:
      break;
  }
}

void FuzzController::OnOutputReport(const uint8_t* report, size_t length, uint64_t nowMs,
                                    std::deque<PendingAnswer>& outbox) {
  const Action action = m_input.ConsumeEnum<Action>();
  if (action == Action::kUnplug) {
    m_unplug = true;
    return;
  }
  const uint16_t asked = length >= kReportSize ? LoadLe16(report + kRequestCmdAt) : 0;

  // A request acknowledged but not carried out leaves the flash as it was.
  std::vector<uint8_t>& flash = m_honest->MutableFlash();
  const Touched touched = length >= kReportSize && action == Action::kNotCarriedOut
                              ? TouchedBy(report, flash.size())
                              : Touched{};
  // Saved before the honest controller runs and put back afterwards, so its answer is genuine
  // while the flash stays unchanged. For every other action the range is empty and both copies do
  // nothing.
  const std::vector<uint8_t> before(flash.begin() + touched.from,
                                    flash.begin() + touched.from + touched.length);
  std::deque<PendingAnswer> answers;
  m_honest->OnOutputReport(report, length, nowMs, answers);
  std::copy(before.begin(), before.end(), flash.begin() + touched.from);
  // The honest controller has already carried the request out here; only its answer is lost.
  if (action == Action::kSilent) return;

  if (action == Action::kStaleFirst) {
    PendingAnswer stale;
    stale.readyAtMs = nowMs;
    stale.report[kAnswerMarkerAt] = FRAME_MARKER;
    StoreLe16(&stale.report[kAnswerCmdParamsAt], AnotherCommand(asked));
    outbox.push_back(stale);
  }
  for (PendingAnswer& answer : answers) {
    Garble(action, asked, answer);
    outbox.push_back(answer);
  }
}

}  // namespace halvex::fuzzing
