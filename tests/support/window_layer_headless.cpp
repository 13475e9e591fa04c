#include "tests/support/window_layer_headless.h"

#include <cstdint>
#include <utility>

#include "platform/utf.h"
#include "window/dialog_template.h"

namespace halvex {

namespace {

constexpr int kClosedByUser = 2;  // the result of the close box, as Cancel gives it

const char* KindName(WindowCall::Kind kind) {
  switch (kind) {
    case WindowCall::Kind::kSetWindowText:
      return "SetWindowText";
    case WindowCall::Kind::kEnableWindow:
      return "EnableWindow";
    case WindowCall::Kind::kShowWindow:
      return "ShowWindow";
    case WindowCall::Kind::kSetProgressRange:
      return "SetProgressRange";
    case WindowCall::Kind::kSetProgressPos:
      return "SetProgressPos";
    case WindowCall::Kind::kSetIcon:
      return "SetIcon";
    case WindowCall::Kind::kPaintIcon:
      return "PaintIcon";
    case WindowCall::Kind::kDefaultPaint:
      return "DefaultPaint";
    case WindowCall::Kind::kMessageBox:
      return "MessageBox";
    case WindowCall::Kind::kGetOpenFileName:
      return "GetOpenFileName";
    case WindowCall::Kind::kEndDialog:
      return "EndDialog";
    case WindowCall::Kind::kEndOpenQuestion:
      return "EndOpenQuestion";
  }
  return "?";
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const WindowCall& call) {
  out << KindName(call.kind) << "(control " << call.control << ", " << call.value << ", "
      << call.value2;
  if (!call.text.empty()) out << ", \"" << ToUtf8(call.text) << "\"";
  if (!call.caption.empty()) out << ", caption \"" << ToUtf8(call.caption) << "\"";
  if (call.kind == WindowCall::Kind::kMessageBox) {
    out << (call.buttons == MessageBoxButtons::kYesNo ? ", Yes/No" : ", OK");
    static const char* const kIconNames[] = {"information", "warning", "error", "question"};
    out << ", " << kIconNames[static_cast<int>(call.boxIcon)];
  }
  if (call.icon != nullptr) out << ", icon " << call.icon;
  return out << ")";
}

HeadlessDialogWindow::HeadlessDialogWindow() {
  // Template 102 as the dialog framework creates it, before OnInitDialog.
  m_controls[kDialogItself] = {};
  m_controls[IDC_PROGRESS] = {};
  m_controls[IDC_USB_UPDATE] = {kTemplateButtonText, true, true};
  m_controls[IDC_SUCCESS_LABEL] = {kTemplateSuccessLabel, true, false};
  m_controls[IDC_HINT] = {kTemplateInstructions, true, true};
  m_controls[IDC_STATUS] = {u"", true, true};
}

void HeadlessDialogWindow::Record(WindowCall call) {
  m_calls.push_back(std::move(call));
}

DialogHandler* HeadlessDialogWindow::Handler() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_handler;
}

void HeadlessDialogWindow::Open(DialogHandler& handler) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handler = &handler;
    m_result = 0;
  }
  handler.OnInitDialog();
  // As a dialog does when OnInitDialog lets it choose: the first control that takes the focus.
  std::lock_guard<std::mutex> lock(m_mutex);
  const Control& button = m_controls[IDC_USB_UPDATE];
  m_focus = button.enabled && button.visible ? IDC_USB_UPDATE : kDialogItself;
}

int HeadlessDialogWindow::DoModal(DialogHandler& handler) {
  Open(handler);
  for (;;) {
    Pump();
    std::function<void()> step;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_handler == nullptr || m_steps.empty()) break;
      step = std::move(m_steps.front());
      m_steps.pop_front();
    }
    step();
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  m_handler = nullptr;
  m_posted.clear();
  return m_result;
}

void HeadlessDialogWindow::EndDialog(int result) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Record({.kind = WindowCall::Kind::kEndDialog, .value = result});
  m_handler = nullptr;
  m_result = result;
  m_posted.clear();
}

bool HeadlessDialogWindow::ClickUpdateButton() {
  DialogHandler* handler = nullptr;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    const Control& button = m_controls[IDC_USB_UPDATE];
    if (m_handler == nullptr || !button.enabled || !button.visible) return false;
    handler = m_handler;
  }
  handler->OnUsbUpdate();
  return true;
}

bool HeadlessDialogWindow::Close() {
  DialogHandler* handler = Handler();
  if (handler == nullptr || !handler->OnCloseRequest()) return false;
  EndDialog(kClosedByUser);
  return true;
}

void HeadlessDialogWindow::PressKey(Key key) {
  if (key == Key::kEscape) {
    Close();
    return;
  }
  if (Focus() == IDC_USB_UPDATE) ClickUpdateButton();
}

int HeadlessDialogWindow::Focus() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_focus;
}

void HeadlessDialogWindow::SetFocus(int controlId) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_focus = controlId;
}

void HeadlessDialogWindow::Pump() {
  for (;;) {
    std::function<void()> task;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (m_handler == nullptr || m_posted.empty()) return;
      task = std::move(m_posted.front());
      m_posted.pop_front();
    }
    task();
  }
}

bool HeadlessDialogWindow::IsOpen() {
  return Handler() != nullptr;
}

void HeadlessDialogWindow::Post(std::function<void()> task) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_posted.push_back(std::move(task));
}

void HeadlessDialogWindow::Sink::PostDeviceChange(uint32_t eventCode) {
  m_window.Post([this, eventCode] {
    if (DialogHandler* handler = m_window.Handler()) handler->OnDeviceChange(eventCode, 0);
  });
}

void HeadlessDialogWindow::SetWindowText(int controlId, const std::u16string& text) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Record({.kind = WindowCall::Kind::kSetWindowText, .control = controlId, .text = text});
  m_controls[controlId].text = text;
}

std::u16string HeadlessDialogWindow::GetWindowText(int controlId) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_controls[controlId].text;
}

void HeadlessDialogWindow::EnableWindow(int controlId, bool enable) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Record({.kind = WindowCall::Kind::kEnableWindow, .control = controlId, .value = enable});
  m_controls[controlId].enabled = enable;
  if (!enable && m_focus == controlId) m_focus = kDialogItself;
}

bool HeadlessDialogWindow::IsWindowEnabled(int controlId) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_controls[controlId].enabled;
}

void HeadlessDialogWindow::ShowWindow(int controlId, bool show) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Record({.kind = WindowCall::Kind::kShowWindow, .control = controlId, .value = show});
  m_controls[controlId].visible = show;
  if (!show && m_focus == controlId) m_focus = kDialogItself;
}

bool HeadlessDialogWindow::IsWindowVisible(int controlId) {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_controls[controlId].visible;
}

void HeadlessDialogWindow::SetProgressRange(int low, int high) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Record({.kind = WindowCall::Kind::kSetProgressRange, .value = low, .value2 = high});
  m_progressLow = low;
  m_progressHigh = high;
}

void HeadlessDialogWindow::SetProgressPos(int position) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Record({.kind = WindowCall::Kind::kSetProgressPos, .value = position});
  m_progressPos = position;
}

int HeadlessDialogWindow::GetProgressPos() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_progressPos;
}

IconHandle HeadlessDialogWindow::LoadIcon(int resourceId) {
  // Any handle that names the resource will do; nothing draws it.
  return reinterpret_cast<IconHandle>(static_cast<uintptr_t>(resourceId));
}

void HeadlessDialogWindow::SetIcon(IconHandle icon, bool big) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Record({.kind = WindowCall::Kind::kSetIcon, .value = big, .icon = icon});
}

bool HeadlessDialogWindow::IsIconic() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_iconic;
}

void HeadlessDialogWindow::GetClientSize(int& width, int& height) {
  std::lock_guard<std::mutex> lock(m_mutex);
  width = m_clientWidth;
  height = m_clientHeight;
}

void HeadlessDialogWindow::GetSystemIconSize(int& width, int& height) {
  std::lock_guard<std::mutex> lock(m_mutex);
  width = m_iconWidth;
  height = m_iconHeight;
}

void HeadlessDialogWindow::PaintIcon(IconHandle icon, int x, int y) {
  std::lock_guard<std::mutex> lock(m_mutex);
  Record({.kind = WindowCall::Kind::kPaintIcon, .value = x, .value2 = y, .icon = icon});
}

void HeadlessDialogWindow::DefaultPaint() {
  std::lock_guard<std::mutex> lock(m_mutex);
  Record({.kind = WindowCall::Kind::kDefaultPaint});
}

MessageBoxResult HeadlessDialogWindow::MessageBox(const std::u16string& text,
                                                  const std::u16string& caption,
                                                  MessageBoxButtons buttons, MessageBoxIcon icon) {
  ScriptedAnswer answer;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    Record({.kind = WindowCall::Kind::kMessageBox,
            .text = text,
            .caption = caption,
            .buttons = buttons,
            .boxIcon = icon});
    if (!m_messageBoxAnswers.empty()) {
      answer = std::move(m_messageBoxAnswers.front());
      m_messageBoxAnswers.pop_front();
    }
  }
  if (answer.whileOpen) {
    const bool question = buttons == MessageBoxButtons::kYesNo;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      m_openMessage = text;
      m_questionOpen = question;
      m_questionEnded = false;
    }
    answer.whileOpen();
    std::lock_guard<std::mutex> lock(m_mutex);
    m_openMessage.clear();
    m_questionOpen = false;
    if (question && m_questionEnded) return MessageBoxResult::kNo;
  }
  return answer.result.value_or(DefaultAnswer(buttons));
}

void HeadlessDialogWindow::EndOpenQuestion() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_questionOpen || m_questionEnded) return;
  m_questionEnded = true;
  Record({.kind = WindowCall::Kind::kEndOpenQuestion, .text = m_openMessage});
}

std::u16string HeadlessDialogWindow::OpenMessageText() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_openMessage;
}

std::optional<std::string> HeadlessDialogWindow::GetOpenFileName(const OpenFileRequest& request) {
  OpenFileAnswer answer;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    Record({.kind = WindowCall::Kind::kGetOpenFileName});
    m_fileRequests.push_back(request);
    if (m_openFileAnswers.empty()) return std::nullopt;
    answer = std::move(m_openFileAnswers.front());
    m_openFileAnswers.pop_front();
  }
  if (answer.whileOpen) answer.whileOpen();
  return answer.path;
}

void HeadlessDialogWindow::AddStep(std::function<void()> step) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_steps.push_back(std::move(step));
}

void HeadlessDialogWindow::QueueOpenFileAnswer(std::optional<std::string> path,
                                               std::function<void()> whileOpen) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_openFileAnswers.push_back({std::move(path), std::move(whileOpen)});
}

void HeadlessDialogWindow::QueueMessageBoxAnswer(MessageBoxResult answer) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_messageBoxAnswers.push_back({answer, nullptr});
}

void HeadlessDialogWindow::QueueMessageBoxEnter() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_messageBoxAnswers.push_back({std::nullopt, nullptr});
}

void HeadlessDialogWindow::QueueMessageBoxAction(std::function<void()> action,
                                                 std::optional<MessageBoxResult> answer) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_messageBoxAnswers.push_back({answer, std::move(action)});
}

void HeadlessDialogWindow::SetIconic(bool iconic) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_iconic = iconic;
}

void HeadlessDialogWindow::SetClientSize(int width, int height) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_clientWidth = width;
  m_clientHeight = height;
}

void HeadlessDialogWindow::SetSystemIconSize(int width, int height) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_iconWidth = width;
  m_iconHeight = height;
}

std::vector<WindowCall> HeadlessDialogWindow::Calls() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_calls;
}

std::vector<WindowCall> HeadlessDialogWindow::Calls(WindowCall::Kind kind) {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<WindowCall> calls;
  for (const WindowCall& call : m_calls) {
    if (call.kind == kind) calls.push_back(call);
  }
  return calls;
}

std::vector<OpenFileRequest> HeadlessDialogWindow::FileRequests() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_fileRequests;
}

void HeadlessDialogWindow::ClearCalls() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_calls.clear();
  m_fileRequests.clear();
}

int HeadlessDialogWindow::ProgressLow() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_progressLow;
}

int HeadlessDialogWindow::ProgressHigh() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_progressHigh;
}

}  // namespace halvex
