/*
 * Shows an update to a person, and puts phases into words for this view and others. Live output
 * goes through ShowLive, which redraws one status line at a limited rate and remembers a report it
 * skipped; plain output prints the reports that IsNewStep lets through. KeepLastReport closes the
 * status line at each change of phase and before the final message, so the last state of a phase
 * is not lost.
 */
#include <cstdio>

#include "app/text_format.h"
#include "app/texts.h"
#include "cli/views/progress_view.h"
#include "platform/clock.h"
#include "platform/utf.h"

namespace halvex {

namespace {

// A terminal redrawn more often than this only flickers.
constexpr uint64_t kRedrawIntervalMs = 100;
// Plain output reports the transfer in steps of this many percent.
constexpr uint32_t kPlainWriteStepPercent = 10;

// Begins with its own comma, so an unknown rate (0) simply vanishes from the sentence: 24576 gives
// ", 24.0 KiB/s". The largest 64-bit rate still fits the buffer, with 17 digits before the point.
std::string Rate(uint64_t bytesPerSecond) {
  if (bytesPerSecond == 0) return {};
  char text[32];
  std::snprintf(text, sizeof text, ", %.1f KiB/s", static_cast<double>(bytesPerSecond) / 1024.0);
  return text;
}

}  // namespace

std::string DescribePhase(const UpdatePhase& phase, uint64_t bytesPerSecond) {
  const std::string index = std::to_string(phase.index);
  const std::string count = std::to_string(phase.count);
  switch (phase.kind) {
    case UpdatePhase::Kind::kFlashInfo:
      return "Asking the controller for its flash layout";
    case UpdatePhase::Kind::kErase:
      // The index counts from 0 and is shown from 1: index 0 of 16 reads "Erasing unit 1 of 16".
      return "Erasing unit " + std::to_string(phase.index + 1) + " of " + count;
    case UpdatePhase::Kind::kWrite:
      // Here index is the bytes written so far, so nothing is added: "Writing: 45000 of 100000
      // bytes (45%, 24.0 KiB/s)".
      return "Writing: " + index + " of " + count + " bytes (" +
             std::to_string(PhasePercent(phase)) + "%" + Rate(bytesPerSecond) + ")";
    case UpdatePhase::Kind::kVerify:
      // Blocks keep their own numbers from 0, and the range is spelled out so that the last one
      // does not look like one short: with a count of 4, "blocks 0 to 3".
      return "Verifying block " + index + " (blocks 0 to " + std::to_string(phase.count - 1) + ")";
    case UpdatePhase::Kind::kSaveHead:
      return "Saving the image head";
    case UpdatePhase::Kind::kClosing:
      return "Closing the update";
  }
  // Reached only by a value outside the kinds above.
  return {};
}

std::string DescribePhaseBriefly(const UpdatePhase& phase) {
  // Counts from 1 for erase and verify alike, so verify index 0 of 4 is "1/4" here but "block 0"
  // in DescribePhase.
  const std::string of = " " + std::to_string(phase.index + 1) + "/" + std::to_string(phase.count);
  switch (phase.kind) {
    case UpdatePhase::Kind::kFlashInfo:
      return "Flash layout";
    case UpdatePhase::Kind::kErase:
      return "Erasing" + of;
    case UpdatePhase::Kind::kWrite:
      return "Writing " + std::to_string(PhasePercent(phase)) + "%";
    case UpdatePhase::Kind::kVerify:
      return "Verifying" + of;
    case UpdatePhase::Kind::kSaveHead:
      return "Saving the head";
    case UpdatePhase::Kind::kClosing:
      return "Closing";
  }
  return {};
}

namespace {

class TextProgressView final : public ProgressView {
 public:
  TextProgressView(Console& console, bool live) : ProgressView(console), m_live(live) {}

  void Announce(const Start& start) override {
    m_console.Out("Image: " + start.image + " (" + std::to_string(start.fileContent) +
                  " body bytes)");
    m_console.Out("Controller: " + start.device + ", device type " + HexId(start.deviceType));
    m_console.Out("Log: " + start.log);
    m_console.Out(std::string("Pace: ") + ReadPaceName(start.pace));
  }

  void Notice(const std::string&, const std::u16string& title,
              const std::string& sentence) override {
    if (!title.empty()) m_console.Err(ToUtf8(title));
    m_console.Err(sentence);
  }

  void ReportFailure(const Failure& failure) override {
    // Settles the status line first, so that the message starts below the last progress and does
    // not replace it.
    KeepLastReport();
    m_console.Err(FailureTextUtf8(failure));
  }

  void ReportSuccess() override {
    KeepLastReport();
    m_console.Out(ToUtf8(LoadText(kTitleText)));
    m_console.Out(ToUtf8(SuccessMessage()));
  }

 protected:
  void ShowPhase(const UpdatePhase& phase, bool kindChanged, uint64_t bytesPerSecond) override {
    if (m_live) {
      ShowLive(phase, kindChanged, bytesPerSecond);
    } else if (IsNewStep(phase, kindChanged, kPlainWriteStepPercent)) {
      m_console.Out(DescribePhase(phase, bytesPerSecond));
    }
  }

  // On a terminal it stands in the status line until the transfer moves on.
  void ShowWait(const std::string& text, const std::string&) override {
    if (m_live) {
      m_console.Status(text);
      // Counts as a draw, so a phase report within the next 100 ms does not wipe the text at once,
      // unless it starts or finishes a phase.
      m_lastDrawMs = SystemClock().NowMs();
    } else {
      m_console.Out(text);
    }
  }

 private:
  // The last report of each phase stays on screen as a line of its own, also one that came
  // too soon after the one before to be drawn (the last head block verified).
  void ShowLive(const UpdatePhase& phase, bool kindChanged, uint64_t bytesPerSecond) {
    const uint64_t now = SystemClock().NowMs();
    // For units and blocks the last index is count - 1: index 3 of 4 is finished. Such a report is
    // drawn whatever the time since the last draw.
    const bool finished = phase.count != 0 && phase.index + 1 >= phase.count;
    if (!kindChanged && !finished && now - m_lastDrawMs < kRedrawIntervalMs) {
      // With draws at 0 ms and reports at 40 and 120 ms, the one at 40 is only remembered and the
      // one at 120 is drawn and clears it.
      m_undrawn = DescribePhase(phase, bytesPerSecond);
      return;
    }
    // Must come before the new status is drawn, which would otherwise overwrite the last line of
    // the phase before.
    if (kindChanged) KeepLastReport();
    m_undrawn.clear();
    m_console.Status(DescribePhase(phase, bytesPerSecond));
    m_lastDrawMs = now;
  }

  void KeepLastReport() {
    // A skipped report is newer than what the screen shows, so it is drawn before the line is
    // kept.
    if (!m_undrawn.empty()) m_console.Status(m_undrawn);
    m_undrawn.clear();
    m_console.KeepStatus();
  }

  const bool m_live;
  uint64_t m_lastDrawMs = 0;
  std::string m_undrawn;  // the last report, when it was not drawn
};

}  // namespace

std::unique_ptr<ProgressView> MakeTextProgressView(Console& console, bool live) {
  return std::make_unique<TextProgressView>(console, live);
}

}  // namespace halvex
