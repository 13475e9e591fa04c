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

// What the type probe and an update tell a front as they go: the phase and its figures, and
// the outcomes that a front acts on before the update has returned. What each means on the
// screen is the front's: the dialog turns them into its button, progress bar, success label
// and message box, the command line and the page into views of their own, tests record them.
// Each is told on the thread that runs the probe or the update.
class UpdateView {
 public:
  virtual ~UpdateView() = default;
  // The probe heard a supported device type: an update may start (once per such answer).
  virtual void OnSupportedType() {}
  // The update has taken the controller: nothing else may start until it ends.
  virtual void OnUpdateBegun() {}
  // How much of the update area is written, 0 to 100; 0 again once the update has closed.
  virtual void OnProgress(uint32_t percent) { (void)percent; }
  virtual void OnPhase(const UpdatePhase& phase) { (void)phase; }
  // The chunk at `offset` of the update area went unacknowledged and is sent again, for try
  // `attempt` (2 the first time).
  virtual void OnResend(uint32_t offset, uint32_t attempt) {
    (void)offset;
    (void)attempt;
  }
  // The image, or the controller's layout, was refused before anything was erased: another
  // update may start at once.
  virtual void OnRefusedBeforeErase() {}
  // Every block was compared and matched. Returns once the front has told the user, which
  // happens before the update closes its image.
  virtual void OnVerified() {}
};

// For asking the controller without a window: the probe's result says it all.
class NoWindowView final : public UpdateView {};

}  // namespace halvex
