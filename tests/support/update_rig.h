#pragma once

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/texts.h"
#include "controller/virtual_controller.h"
#include "hid/chid.h"
#include "image/sample_image.h"
#include "platform/clock.h"
#include "protocol/device_probe.h"
#include "protocol/read_schedule.h"
#include "protocol/run_state.h"
#include "protocol/update_engine.h"
#include "protocol/update_view.h"
#include "tests/support/update_invariants.h"

namespace halvex::testing {

// Remembers everything that an update or a probe told, as the dialog shows it: the button,
// the progress bar, the success message and label.
class RecordingView : public UpdateView {
 public:
  struct Message {
    std::u16string text;
    std::u16string caption;
  };

  void OnSupportedType() override { EnableUpdateButton(true); }
  void OnUpdateBegun() override { EnableUpdateButton(false); }
  void OnRefusedBeforeErase() override { EnableUpdateButton(true); }
  void OnProgress(uint32_t percent) override { progress.push_back(percent); }
  // Records the words a front shows, so that tests see the language chosen at that moment.
  void OnVerified() override {
    messages.push_back({SuccessMessage(), LoadText(kTitleText)});
    successLabelShown = true;
  }
  void OnPhase(const UpdatePhase& phase) override { phases.push_back(phase); }
  void OnResend(uint32_t offset, uint32_t attempt) override {
    resends.push_back({offset, attempt});
  }

  void EnableUpdateButton(bool enable) {
    buttonEnabled = enable;
    buttonCalls.push_back(enable);
  }

  bool buttonEnabled = true;  // as the dialog template creates it
  std::vector<bool> buttonCalls;
  std::vector<uint32_t> progress;
  std::vector<std::pair<uint32_t, uint32_t>> resends;  // offset, try
  bool successLabelShown = false;
  std::vector<Message> messages;
  std::vector<UpdatePhase> phases;
};

// A folder made for the caller alone: BASE.0, or else the first of BASE.1, BASE.2, ... that
// is not there yet. Test programs run side by side, the same test in the suites of several
// builds at once, and one must never work in or remove a folder that another has made.
std::string MakeFreshFolder(const std::string& base);

// A scratch folder of the test's own (MakeFreshFolder) that disappears with the test. Paths
// are UTF-8, as everywhere in the program.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  std::string Path(const std::string& name) const;

 private:
  std::string m_path;
};

std::vector<uint8_t> ReadFileBytes(const std::string& path);
// The bytes of a log decoded: the byte-order mark checked and dropped, CR LF kept.
std::u16string DecodeLog(const std::vector<uint8_t>& bytes);
// A text split after each CR LF (a text without line end stays the last piece).
std::vector<std::u16string> SplitLines(const std::u16string& text);
// The log file decoded: the byte-order mark checked and dropped, CR LF kept.
std::u16string ReadLogText(const std::string& path);
// The log split after each CR LF (a text without line end stays the last piece).
std::vector<std::u16string> ReadLogLines(const std::string& path);

// A virtual controller on a virtual bus in virtual time, a channel to it, and the engine,
// with an image and a log in a scratch folder.
struct UpdateRig {
  explicit UpdateRig(const VirtualControllerSettings& settings = {},
                     ReadPace pace = ReadPace::kPaced);

  // Finds the controller and opens the channel, as the start-up probe leaves it.
  void Connect();
  // Writes the image, opens it as the chosen image, reads its head and creates the log.
  void ChooseImage(const std::vector<uint8_t>& image);
  void ChooseImage(const SampleImageSpec& spec) { ChooseImage(MakeSampleImage(spec)); }
  UpdateOutcome Run();

  // The log is opened unshared, so it is closed before it is read.
  std::vector<std::u16string> LogLines();
  // The reports the controller received, 65 bytes each.
  const std::vector<RecordedReport>& Wire() const { return controller->Received(); }

  TempDir dir;
  std::string imagePath;
  std::string logPath;
  std::vector<uint8_t> image;
  DeadlineClock clock;  // virtual time; without a deadline it never runs out
  VirtualHidTransport bus{clock};
  std::shared_ptr<VirtualController> controller;
  RunState state;
  CHid hid{bus};
  RecordingView view;
  CUpdateEngine engine{hid, state, clock, view};
};

// The update area of an image as the controller should hold it after an update.
std::vector<uint8_t> UpdateArea(const std::vector<uint8_t>& image, uint32_t updateStart,
                                uint32_t fileContent);

}  // namespace halvex::testing
