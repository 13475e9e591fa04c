#pragma once

#include <cstdint>
#include <string>

namespace halvex {

// Where an update stands, for fronts that show more than the progress bar.
struct UpdatePhase {
  enum class Kind {
    kFlashInfo,  // asking the controller for its flash layout
    kErase,      // erasing unit `index` of `count`
    kWrite,      // `index` bytes of `count` acknowledged
    kVerify,     // comparing block `index`; `count` blocks in all
    kSaveHead,   // asking the controller to store the image head
    kClosing,    // the pause before the end-of-update command
  };
  Kind kind = Kind::kFlashInfo;
  uint32_t index = 0;
  uint32_t count = 0;
};

// What an update and the type probe do to the window: the dialog implements it with window
// calls served on its own thread, the command line with a terminal display, tests with a
// recorder.
class UpdateView {
 public:
  virtual ~UpdateView() = default;
  virtual void EnableUpdateButton(bool enable) = 0;
  virtual void SetProgress(uint32_t position) = 0;  // 0 to 100
  virtual void ShowSuccessLabel() = 0;
  // The front words the message in the user's language; returns when the user has closed it.
  virtual void ShowSuccessMessage() = 0;
  virtual void OnPhase(const UpdatePhase& phase) { (void)phase; }
};

// For asking the controller without a window: the probe's result says it all.
class NoWindowView final : public UpdateView {
 public:
  void EnableUpdateButton(bool) override {}
  void SetProgress(uint32_t) override {}
  void ShowSuccessLabel() override {}
  void ShowSuccessMessage() override {}
};

}  // namespace halvex
