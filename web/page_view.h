#pragma once

#include <functional>

#include "app/failure.h"
#include "protocol/update_view.h"

namespace halvex {

// The page's window onto the controller and the update: every call hands the page's script
// what to show (Module.halvexPage, when the page has set it; node runs without one). The
// words come from here, in the user's language; the script only puts them in place.
class PageView final : public UpdateView {
 public:
  // The update button.
  void EnableUpdate(bool enable);
  // What the page's button was last told.
  bool UpdateEnabled() const { return m_updateEnabled; }

  // The update takes the button while it runs and gives it back when it refused the image
  // before anything was erased. The result, with the success message, waits for
  // ReportSuccess: an update whose head blocks went unchecked is the engine's success but
  // not the user's.
  void OnUpdateBegun() override { EnableUpdate(false); }
  void OnRefusedBeforeErase() override { EnableUpdate(true); }
  void OnProgress(uint32_t percent) override;
  void OnPhase(const UpdatePhase& phase) override;

  // The result of an attempt: the exit code and name as halvex-flash gives them. `wording`
  // words the failure in the language set when it is called, and is called in each language,
  // so that the page holds both and rewords the result when it is switched.
  void ReportFailure(const std::function<Failure()>& wording);
  void ReportSuccess();
  // The controller is granted and opens; its type has not been asked yet.
  void ControllerConnected();
  // The controller is being asked its type.
  void ControllerFound();
  // A device came or went: the page connects again when it can.
  void DeviceChanged();

 private:
  bool m_updateEnabled = false;
};

}  // namespace halvex
