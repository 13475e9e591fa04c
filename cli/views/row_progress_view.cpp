#include <sstream>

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

// One of several updates side by side: its own status line on a terminal, and every line it
// prints begins with its device, so that lines of different controllers can be told apart.
class RowProgressView final : public ProgressView {
 public:
  RowProgressView(Console& console, bool live, size_t row, std::string device)
      : ProgressView(console), m_live(live), m_row(row), m_device(std::move(device)) {}

  void Announce(const Start& start) override {
    m_console.Out(m_device + ": device type " + HexId(start.deviceType) + ", log " + start.log);
  }

  void Notice(const std::string& name, const std::u16string& title,
              const std::string& sentence) override {
    // The first Ctrl-C warns alike for every update under way: once for the run.
    if (name == "stop-warning") {
      m_console.ErrOnce(sentence);
      return;
    }
    if (!title.empty()) m_console.Err(m_device + ": " + ToUtf8(title));
    m_console.Err(m_device + ": " + sentence);
  }

  void ReportFailure(const Failure& failure) override {
    std::istringstream lines(FailureTextUtf8(failure));
    std::string line;
    std::string title;
    while (std::getline(lines, line)) {
      if (title.empty()) title = line;
      m_console.Err(m_device + ": " + line);
    }
    m_console.Status(m_row, m_device, title, title);
  }

  void ReportSuccess() override {
    // On a terminal the status line says it and stays.
    const std::string message = ToUtf8(SuccessMessage());
    if (m_live) {
      m_console.Status(m_row, m_device, message, message);
    } else {
      m_console.Out(m_device + ": " + message);
    }
  }

 protected:
  void ShowPhase(const UpdatePhase& phase, bool kindChanged, uint64_t bytesPerSecond) override {
    if (!m_live) {
      if (IsNewStep(phase, kindChanged, kPlainWriteStepPercent)) {
        m_console.Out(m_device + ": " + DescribePhase(phase, bytesPerSecond));
      }
      return;
    }
    const uint64_t now = SystemClock().NowMs();
    const bool finished = phase.count != 0 && phase.index + 1 >= phase.count;
    if (!kindChanged && !finished && now - m_lastDrawMs < kRedrawIntervalMs) return;
    m_console.Status(m_row, m_device, DescribePhase(phase, bytesPerSecond),
                     DescribePhaseBriefly(phase));
    m_lastDrawMs = now;
  }

  void ShowWait(const std::string& text, const std::string& brief) override {
    if (m_live) {
      m_console.Status(m_row, m_device, text, brief);
    } else {
      m_console.Out(m_device + ": " + text);
    }
  }

 private:
  const bool m_live;
  const size_t m_row;
  const std::string m_device;
  uint64_t m_lastDrawMs = 0;
};

}  // namespace

std::unique_ptr<ProgressView> MakeRowProgressView(Console& console, bool live, size_t row,
                                                  const std::string& device) {
  return std::make_unique<RowProgressView>(console, live, row, device);
}

}  // namespace halvex
