#pragma once

#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "window/window_layer.h"

namespace halvex {

// One call that the dialog made on its window.
struct WindowCall {
  enum class Kind {
    kSetWindowText,     // control, text
    kEnableWindow,      // control, value 1 enabled or 0 disabled
    kShowWindow,        // control, value 1 shown or 0 hidden
    kSetProgressRange,  // value low, value2 high
    kSetProgressPos,    // value
    kSetIcon,           // icon, value 1 big or 0 small
    kPaintIcon,         // icon at value, value2
    kDefaultPaint,
    kMessageBox,       // text, caption, buttons, boxIcon
    kGetOpenFileName,  // the request itself is kept in FileRequests()
    kEndDialog,        // value: the result
    kEndOpenQuestion,  // text: the question that was open and is ended
  };
  Kind kind = Kind::kSetWindowText;
  int control = kDialogItself;
  int value = 0;
  int value2 = 0;
  std::u16string text{};
  std::u16string caption{};
  MessageBoxButtons buttons = MessageBoxButtons::kOk;
  MessageBoxIcon boxIcon = MessageBoxIcon::kInformation;
  IconHandle icon = nullptr;

  bool operator==(const WindowCall&) const = default;
};

std::ostream& operator<<(std::ostream& out, const WindowCall& call);

// The window layer without a window system, for tests. It keeps the controls of template 102
// as a window would, records every call in order, and answers the open-file dialog and
// message boxes from queues of scripted answers (unscripted: cancelled, OK, and No to a
// Yes/No question).
//
// The calling test plays the dialog's thread. Device events and posted tasks wait in one
// queue until Pump() runs them, in order, on the caller's thread, so that a device event
// raised on the worker's thread still reaches the dialog on its own. Window calls from the
// worker are served at once under a lock: nothing here waits for the dialog's thread, so the
// worker can always be joined.
class HeadlessDialogWindow final : public DialogWindow {
 public:
  HeadlessDialogWindow();

  // Calls OnInitDialog, then runs the queued steps one by one, each followed by Pump(), until
  // the dialog is ended or the steps run out; the modal run is over when this returns.
  int DoModal(DialogHandler& handler) override;
  void EndDialog(int result) override;

  void SetWindowText(int controlId, const std::u16string& text) override;
  std::u16string GetWindowText(int controlId) override;
  void EnableWindow(int controlId, bool enable) override;
  bool IsWindowEnabled(int controlId) override;
  void ShowWindow(int controlId, bool show) override;
  bool IsWindowVisible(int controlId) override;
  void SetProgressRange(int low, int high) override;
  void SetProgressPos(int position) override;
  int GetProgressPos() override;

  IconHandle LoadIcon(int resourceId) override;
  void SetIcon(IconHandle icon, bool big) override;
  bool IsIconic() override;
  void GetClientSize(int& width, int& height) override;
  void GetSystemIconSize(int& width, int& height) override;
  void PaintIcon(IconHandle icon, int x, int y) override;
  void DefaultPaint() override;

  MessageBoxResult MessageBox(const std::u16string& text, const std::u16string& caption,
                              MessageBoxButtons buttons, MessageBoxIcon icon) override;
  void EndOpenQuestion() override;
  std::u16string OpenMessageText() override;
  std::optional<std::string> GetOpenFileName(const OpenFileRequest& request) override;

  DeviceChangeSink& DeviceEvents() override { return m_deviceEvents; }
  void Post(std::function<void()> task) override;

  // Driving the dialog, as the user and the system would; each acts on an open dialog only.
  // Open calls OnInitDialog and leaves the dialog open, for tests that drive it step by step.
  void Open(DialogHandler& handler);
  // A click on "USB_Update", delivered only while the button is enabled and visible.
  bool ClickUpdateButton();
  // The close box: true when the handler agreed and the dialog ended.
  bool Close();
  // Keys as a dialog takes them: Enter clicks the push button that has the focus and does
  // nothing without one; Esc is the close box.
  enum class Key { kEnter, kEscape };
  void PressKey(Key key);
  // The control with the keyboard focus, kDialogItself when none has it. The button takes it
  // when the dialog opens enabled, and loses it when it is disabled or hidden.
  int Focus();
  void SetFocus(int controlId);
  void Pump();
  bool IsOpen();

  // The script.
  void AddStep(std::function<void()> step);
  // `whileOpen` runs on the dialog's thread while the chooser is shown, as events do in a real
  // chooser's modal loop; then `path` (none: Cancel) answers.
  void QueueOpenFileAnswer(std::optional<std::string> path,
                           std::function<void()> whileOpen = nullptr);
  void QueueMessageBoxAnswer(MessageBoxResult answer);
  // The user presses Enter: the box's default button answers.
  void QueueMessageBoxEnter();
  // While the next box is shown, `action` runs on the dialog's thread, as events do in a real
  // box's modal loop (Pump() inside it serves them); then `answer` (none: Enter) answers,
  // unless the dialog ended the box meanwhile (EndOpenQuestion), which answers No.
  void QueueMessageBoxAction(std::function<void()> action,
                             std::optional<MessageBoxResult> answer = std::nullopt);

  // What the window is made to look like.
  void SetIconic(bool iconic);
  void SetClientSize(int width, int height);
  void SetSystemIconSize(int width, int height);

  // The record.
  std::vector<WindowCall> Calls();
  std::vector<WindowCall> Calls(WindowCall::Kind kind);
  std::vector<OpenFileRequest> FileRequests();
  void ClearCalls();
  int ProgressLow();
  int ProgressHigh();

 private:
  struct Control {
    std::u16string text;
    bool enabled = true;
    bool visible = true;
  };
  class Sink : public DeviceChangeSink {
   public:
    explicit Sink(HeadlessDialogWindow& window) : m_window(window) {}
    void PostDeviceChange(uint32_t eventCode) override;

   private:
    HeadlessDialogWindow& m_window;
  };

  void Record(WindowCall call);
  // The handler of the open dialog, or null.
  DialogHandler* Handler();

  std::mutex m_mutex;
  std::map<int, Control> m_controls;
  int m_progressLow = 0;
  int m_progressHigh = 100;
  int m_progressPos = 0;
  int m_focus = kDialogItself;
  std::u16string m_openMessage;
  bool m_questionOpen = false;   // the open box is a Yes/No question
  bool m_questionEnded = false;  // and EndOpenQuestion ended it
  bool m_iconic = false;
  int m_clientWidth = 546;  // template 102 at 2 pixels per dialog unit
  int m_clientHeight = 318;
  int m_iconWidth = 32;
  int m_iconHeight = 32;

  DialogHandler* m_handler = nullptr;  // set while the dialog is open
  int m_result = 0;
  std::deque<std::function<void()>> m_posted;
  std::deque<std::function<void()>> m_steps;
  struct OpenFileAnswer {
    std::optional<std::string> path;
    std::function<void()> whileOpen;
  };
  std::deque<OpenFileAnswer> m_openFileAnswers;
  struct ScriptedAnswer {
    std::optional<MessageBoxResult> result;  // nothing: Enter, the default button
    std::function<void()> whileOpen;         // what happens while the box is shown
  };
  std::deque<ScriptedAnswer> m_messageBoxAnswers;

  std::vector<WindowCall> m_calls;
  std::vector<OpenFileRequest> m_fileRequests;
  Sink m_deviceEvents{*this};
};

}  // namespace halvex
