#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "hid/device_change.h"
#include "window/dialog_template.h"

namespace halvex {

// kYesNo asks before something that cannot be undone, so its safe answer, No, is the default
// button: Enter answers No.
enum class MessageBoxButtons { kOk, kYesNo };
enum class MessageBoxResult { kOk, kYes, kNo };
// The system's standard icon beside the text, which tells at a glance how grave it is.
enum class MessageBoxIcon { kInformation, kWarning, kError, kQuestion };

// What Enter answers, and what a box that cannot be shown any more answers.
inline MessageBoxResult DefaultAnswer(MessageBoxButtons buttons) {
  return buttons == MessageBoxButtons::kYesNo ? MessageBoxResult::kNo : MessageBoxResult::kOk;
}

// The open-file dialog's settings: the image type, chosen first, and beside it every file, for
// an image whose name does not end in .dat.
struct OpenFileRequest {
  std::u16string filterName;     // the image type's name, e.g. "Firmware image (*.dat)"
  std::u16string filterPattern;  // "*.dat"
  std::u16string allFilesName;   // the name of the type that shows every file
  std::u16string defaultExtension;
  std::string initialFolder;  // UTF-8
};

using IconHandle = void*;

// What the window layer calls back: the dialog's handlers. All calls come on the dialog's
// thread.
class DialogHandler {
 public:
  virtual ~DialogHandler() = default;
  // Before the dialog becomes visible. The controls exist and can be addressed by id.
  virtual bool OnInitDialog() = 0;
  virtual void OnPaint() = 0;
  virtual IconHandle OnQueryDragIcon() = 0;
  // A HID interface came or went (low 16 bits: kDbtDeviceArrival, ...); data is unused.
  virtual bool OnDeviceChange(uint32_t eventCode, uintptr_t eventData) = 0;
  // BN_CLICKED of IDC_USB_UPDATE.
  virtual void OnUsbUpdate() = 0;
  // The user asked to close (close box, Esc). False keeps the dialog open.
  virtual bool OnCloseRequest() { return true; }
};

// Our small stand-in for a dialog framework: one modal dialog built from template 102 on
// the system's window toolkit (GTK, Win32), or in the tests on a recorder.
//
// Thread rules: DoModal and the handlers run on the dialog's thread. Every other call may
// also come from the update worker; there it waits until the dialog's thread has carried it
// out, as a window message sent to the dialog does, and MessageBox stays modal to the dialog.
//
// Closing: once the modal run has ended (the handler agreed to close, or EndDialog), a call
// from another thread no longer waits for the dialog's thread, including one that was
// already waiting: it returns at once, without effect where the window is gone, and
// MessageBox answers kOk, or kNo to a Yes/No question. The dialog's owner joins its worker
// after DoModal has returned, and that join must not hang on a window call nobody serves.
class DialogWindow {
 public:
  virtual ~DialogWindow() = default;

  // Creates the dialog, calls handler.OnInitDialog, shows it, and runs until it is closed.
  virtual int DoModal(DialogHandler& handler) = 0;
  virtual void EndDialog(int result) = 0;

  virtual void SetWindowText(int controlId, const std::u16string& text) = 0;
  virtual std::u16string GetWindowText(int controlId) = 0;
  virtual void EnableWindow(int controlId, bool enable) = 0;
  virtual bool IsWindowEnabled(int controlId) = 0;
  virtual void ShowWindow(int controlId, bool show) = 0;
  virtual bool IsWindowVisible(int controlId) = 0;
  virtual void SetProgressRange(int low, int high) = 0;
  virtual void SetProgressPos(int position) = 0;
  virtual int GetProgressPos() = 0;

  virtual IconHandle LoadIcon(int resourceId) = 0;
  virtual void SetIcon(IconHandle icon, bool big) = 0;
  // Painting a minimised dialog: its client size, the system's icon size, and drawing.
  virtual bool IsIconic() = 0;
  virtual void GetClientSize(int& width, int& height) = 0;
  virtual void GetSystemIconSize(int& width, int& height) = 0;
  virtual void PaintIcon(IconHandle icon, int x, int y) = 0;
  virtual void DefaultPaint() = 0;

  // The box is wide enough to show its whole caption.
  virtual MessageBoxResult MessageBox(const std::u16string& text, const std::u16string& caption,
                                      MessageBoxButtons buttons, MessageBoxIcon icon) = 0;
  // Ends the Yes/No question open now, if one is, as if No had been answered: for a question
  // that events have made pointless. The box leaves the screen at once. Boxes with OK only
  // are left to the user.
  virtual void EndOpenQuestion() = 0;
  // The text of the message box open now, empty while none is; on the dialog's thread, for
  // the state that scripts and tests read.
  virtual std::u16string OpenMessageText() = 0;
  // Empty when the user cancelled. The chosen path is UTF-8.
  virtual std::optional<std::string> GetOpenFileName(const OpenFileRequest& request) = 0;

  // The sink to register for HID arrivals and removals: it hands each event to
  // handler.OnDeviceChange on the dialog's thread.
  virtual DeviceChangeSink& DeviceEvents() = 0;

  // Runs `task` on the dialog's thread after the current event; for workers that want to
  // report back without waiting, and for the dialog to act once it is shown. Tasks still
  // queued when the modal run ends are dropped: they may refer to the dialog object.
  virtual void Post(std::function<void()> task) = 0;
};

}  // namespace halvex
