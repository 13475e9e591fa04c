/*
 * Turns the reports of an update into JSON events, each printed as one line. Event builds the
 * opening members, the callers chain their own onto it, and Print sends the text to the console.
 * Phase reports first pass IsNewStep, which thins out the transfer. Success and failure both end
 * in a "result" event, which also carries the count of lost log texts if ReportLogIncomplete ran
 * before it.
 */
#include "app/texts.h"
#include "cli/views/progress_view.h"
#include "platform/utf.h"

namespace halvex {

namespace {

// The transfer is reported at every whole percent: at most about a hundred lines.
constexpr uint32_t kJsonWriteStepPercent = 1;

// These strings go out as the value of "phase", so a program that reads the lines depends on their
// spelling.
const char* PhaseName(UpdatePhase::Kind kind) {
  switch (kind) {
    case UpdatePhase::Kind::kFlashInfo:
      return "flash-info";
    case UpdatePhase::Kind::kErase:
      return "erase";
    case UpdatePhase::Kind::kWrite:
      return "write";
    case UpdatePhase::Kind::kVerify:
      return "verify";
    case UpdatePhase::Kind::kSaveHead:
      return "save-head";
    case UpdatePhase::Kind::kClosing:
      return "closing";
  }
  return "unknown";
}

class JsonProgressView final : public ProgressView {
 public:
  JsonProgressView(Console& console, std::string device)
      : ProgressView(console), m_device(std::move(device)) {}

  void Announce(const Start& start) override {
    // Event may already have set "device"; the later String call then replaces that value in
    // place, so the key appears once.
    Print(Event("start")
              .String("image", start.image)
              .Number("fileContent", start.fileContent)
              .String("device", start.device)
              .Number("deviceType", start.deviceType)
              .String("log", start.log)
              .String("pace", ReadPaceName(start.pace)));
  }

  void Notice(const std::string& name, const std::u16string& title,
              const std::string& sentence) override {
    Print(Event("notice")
              .String("name", name)
              .String("title", ToUtf8(title))
              .String("message", sentence));
  }

  void ReportFailure(const Failure& failure) override {
    // FailureJson adds to the event it is handed, so "event" stays the first member.
    Print(WithLogLoss(FailureJson(failure, Event("result"))));
  }

  void ReportSuccess() override {
    Print(Event("success")
              .String("title", ToUtf8(LoadText(kTitleText)))
              .String("message", ToUtf8(SuccessMessage())));
    Print(WithLogLoss(Event("result").Number("exitCode", 0).String("outcome", "completed")));
  }

 protected:
  void ShowPhase(const UpdatePhase& phase, bool kindChanged, uint64_t bytesPerSecond) override {
    if (!IsNewStep(phase, kindChanged, kJsonWriteStepPercent)) return;
    JsonObject event = Event("phase").String("phase", PhaseName(phase.kind));
    // Only these kinds go out with index and count. For a write they are bytes: 45000 of 100000
    // gives percent 45.
    const bool counted = phase.kind == UpdatePhase::Kind::kErase ||
                         phase.kind == UpdatePhase::Kind::kWrite ||
                         phase.kind == UpdatePhase::Kind::kVerify;
    if (counted) event.Number("index", phase.index).Number("count", phase.count);
    if (phase.kind == UpdatePhase::Kind::kWrite) {
      // A rate of 0 means that it is not known yet, as in the first write report.
      event.Number("percent", PhasePercent(phase)).Number("bytesPerSecond", bytesPerSecond);
    }
    Print(event);
  }

 private:
  JsonObject Event(const char* name) const {
    // String returns a reference to the temporary, so the object is copied out before the
    // temporary ends.
    JsonObject event = JsonObject().String("event", name);
    if (!m_device.empty()) event.String("device", m_device);
    return event;
  }
  void Print(const JsonObject& event) { m_console.Out(event.Text()); }
  JsonObject WithLogLoss(JsonObject result) const {
    // For a complete log the member is left out rather than written as 0.
    if (LostLogWrites() > 0) result.Number("logWritesFailed", LostLogWrites());
    return result;
  }

  const std::string m_device;
};

}  // namespace

std::unique_ptr<ProgressView> MakeJsonProgressView(Console& console, const std::string& device) {
  return std::make_unique<JsonProgressView>(console, device);
}

}  // namespace halvex
