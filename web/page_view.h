#pragma once

#include "app/failure.h"
#include "protocol/update_view.h"

namespace halvex {

// The page's window onto the controller and the update: every call hands the page's script
// what to show (Module.halvexPage, when the page has set it; node runs without one). The
// words come from here, in the user's language; the script only puts them in place.
class PageView final : public UpdateView {
 public:
  void EnableUpdateButton(bool enable) override;
  void SetProgress(uint32_t position) override;
  void ShowSuccessLabel() override;
  void ShowSuccessMessage() override;
  void OnPhase(const UpdatePhase& phase) override;

  // The result of an attempt: the exit code and name as halvex-flash gives them.
  void ReportFailure(const Failure& failure);
  void ReportSuccess();
  // The controller is open and is being asked its type.
  void ControllerFound();
  // A device came or went: the page connects again when it can.
  void DeviceChanged();
};

}  // namespace halvex
