#include "window/window_layer_win32.h"

// clang-format off
#include <commctrl.h>
#include <commdlg.h>
// clang-format on

#include <utility>

#include "platform/utf.h"
#include "window/accessible_name_win32.h"

namespace halvex {

namespace {

// Tells the dialog's thread that calls or tasks wait in the queue.
constexpr UINT kWakeMessage = WM_APP + 1;

// Room for the chosen file's full path, long paths included.
constexpr DWORD kFileNameCapacity = 32768;

// The one modal dialog of this thread, for the keyboard filter of its modal loop.
thread_local Win32DialogWindow* t_modalWindow = nullptr;

LPCWSTR Wide(const std::u16string& text) {
  return reinterpret_cast<LPCWSTR>(text.c_str());
}

std::u16string WindowText(HWND window) {
  if (window == nullptr) return {};
  std::u16string text(static_cast<size_t>(GetWindowTextLengthW(window)) + 1, u'\0');
  const int length =
      GetWindowTextW(window, reinterpret_cast<LPWSTR>(text.data()), static_cast<int>(text.size()));
  text.resize(static_cast<size_t>(length > 0 ? length : 0));
  return text;
}

UINT IconStyle(MessageBoxIcon icon) {
  switch (icon) {
    case MessageBoxIcon::kInformation:
      break;
    case MessageBoxIcon::kWarning:
      return MB_ICONWARNING;
    case MessageBoxIcon::kError:
      return MB_ICONERROR;
    case MessageBoxIcon::kQuestion:
      return MB_ICONQUESTION;
  }
  return MB_ICONINFORMATION;
}

// The caption that the message box being created on this thread must show whole.
thread_local const std::u16string* t_boxCaption = nullptr;

// A message box is as wide as its text needs, so a short text gets a caption cut to
// "Halvex..." (or only "..." in Chinese). Widen it to fit the caption in its own font beside
// the close button, and move its text, icon and buttons along so that they stay centred.
void FitCaption(HWND box, const std::u16string& caption) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof(metrics);
  if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) return;
  HFONT font = CreateFontIndirectW(&metrics.lfCaptionFont);
  HDC dc = GetDC(box);
  const HGDIOBJ previous = SelectObject(dc, font);
  SIZE text{};
  GetTextExtentPoint32W(dc, Wide(caption), static_cast<int>(caption.size()), &text);
  SelectObject(dc, previous);
  ReleaseDC(box, dc);
  DeleteObject(font);

  const int frame = GetSystemMetrics(SM_CXFIXEDFRAME) + GetSystemMetrics(SM_CXPADDEDBORDER);
  const int needed = text.cx + 2 * GetSystemMetrics(SM_CXSIZE) + 2 * frame + 16;
  RECT outer{};
  if (!GetWindowRect(box, &outer)) return;
  const int grow = needed - (outer.right - outer.left);
  if (grow <= 0) return;
  for (HWND child = GetWindow(box, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    RECT place{};
    GetWindowRect(child, &place);
    MapWindowPoints(nullptr, box, reinterpret_cast<POINT*>(&place), 2);
    SetWindowPos(child, nullptr, place.left + grow / 2, place.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  SetWindowPos(box, nullptr, outer.left - grow / 2, outer.top, needed, outer.bottom - outer.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// Catches the box when it is first activated, before it is painted.
LRESULT CALLBACK BoxCreationHook(int code, WPARAM wParam, LPARAM lParam) {
  HWND window = reinterpret_cast<HWND>(wParam);
  if (code == HCBT_ACTIVATE && t_boxCaption != nullptr && WindowText(window) == *t_boxCaption) {
    FitCaption(window, *std::exchange(t_boxCaption, nullptr));
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Where MFC puts a dialog that did not place itself: in the middle of the work area.
void CentreOnWorkArea(HWND window) {
  RECT area{};
  RECT frame{};
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0) || !GetWindowRect(window, &frame)) {
    return;
  }
  const int x = area.left + ((area.right - area.left) - (frame.right - frame.left)) / 2;
  const int y = area.top + ((area.bottom - area.top) - (frame.bottom - frame.top)) / 2;
  SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

}  // namespace

Win32DialogWindow::Win32DialogWindow(HINSTANCE instance)
    : m_instance(instance), m_dialogThread(std::this_thread::get_id()) {}

bool Win32DialogWindow::Send(const std::function<void()>& call) {
  if (!OnDialogThread()) return m_calls.Send(call);
  call();
  return true;
}

void Win32DialogWindow::Post(std::function<void()> task) {
  m_calls.Post(std::move(task));
}

void Win32DialogWindow::Wake() {
  // Before the window exists the queue waits: WM_INITDIALOG wakes it once the dialog is up.
  if (HWND window = m_hwnd.load()) PostMessageW(window, kWakeMessage, 0, 0);
}

void Win32DialogWindow::Events::PostDeviceChange(uint32_t eventCode) {
  Win32DialogWindow& window = m_window;
  window.Post([&window, eventCode] {
    if (window.m_handler != nullptr) window.m_handler->OnDeviceChange(eventCode, 0);
  });
}

int Win32DialogWindow::DoModal(DialogHandler& handler) {
  m_handler = &handler;
  m_calls.BeginRun();
  t_modalWindow = this;
  m_messageFilter = SetWindowsHookExW(WH_MSGFILTER, MessageFilter, nullptr, GetCurrentThreadId());

  const INT_PTR result = DialogBoxParamW(m_instance, MAKEINTRESOURCEW(IDD_UPDATE_DIALOG), nullptr,
                                         DialogProc, reinterpret_cast<LPARAM>(this));

  if (m_messageFilter != nullptr) UnhookWindowsHookEx(m_messageFilter);
  m_messageFilter = nullptr;
  t_modalWindow = nullptr;
  // Also when the dialog could not be created at all: nothing will serve the queue.
  m_calls.EndRun();
  m_hwnd.store(nullptr);
  m_handler = nullptr;
  return static_cast<int>(result);
}

INT_PTR CALLBACK Win32DialogWindow::DialogProc(HWND hwnd, UINT message, WPARAM wParam,
                                               LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* window = reinterpret_cast<Win32DialogWindow*>(lParam);
    SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
    window->m_hwnd.store(hwnd);
  }
  auto* window = reinterpret_cast<Win32DialogWindow*>(GetWindowLongPtrW(hwnd, DWLP_USER));
  if (window == nullptr || window->m_handler == nullptr) return FALSE;
  return window->OnMessage(message, wParam, lParam);
}

INT_PTR Win32DialogWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  HWND hwnd = m_hwnd.load();
  switch (message) {
    case WM_INITDIALOG: {
      CentreOnWorkArea(hwnd);
      for (const auto& [controlId, name] : m_accessibleNames) {
        if (HWND control = Control(controlId)) halvex::SetAccessibleName(control, name);
      }
      // True lets the dialog give the focus to its first control that takes it.
      const BOOL setFocus = m_handler->OnInitDialog() ? TRUE : FALSE;
      Wake();  // whatever was posted before the window existed
      return setFocus;
    }
    case WM_PAINT:
      return OnPaintMessage();
    case WM_QUERYDRAGICON:
      // One of the few messages whose answer a dialog returns directly.
      return reinterpret_cast<INT_PTR>(m_handler->OnQueryDragIcon());
    case WM_DEVICECHANGE: {
      const bool handled =
          m_handler->OnDeviceChange(static_cast<uint32_t>(wParam), static_cast<uintptr_t>(lParam));
      SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, handled ? TRUE : FALSE);
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id == IDC_USB_UPDATE && HIWORD(wParam) == BN_CLICKED) {
        m_handler->OnUsbUpdate();
        return TRUE;
      }
      // Esc and the close box (the system turns it into Cancel) ask to close.
      if (id == IDCANCEL) {
        RequestClose(id);
        return TRUE;
      }
      // Enter without a focused push button. The dialog manager's default would end the dialog
      // as OK, and with it the program, without a word: Enter here does nothing.
      return id == IDOK ? TRUE : FALSE;
    }
    case kWakeMessage:
      m_calls.RunQueued();
      return TRUE;
    default:
      return FALSE;
  }
}

INT_PTR Win32DialogWindow::OnPaintMessage() {
  m_painting = Painting::kNone;
  m_handler->OnPaint();
  const Painting painting = std::exchange(m_painting, Painting::kNone);
  // Anything but the icon is the dialog's own painting, which the system does on FALSE.
  return painting == Painting::kIcon ? TRUE : FALSE;
}

void Win32DialogWindow::RequestClose(int result) {
  if (!m_handler->OnCloseRequest()) return;
  EndDialog(result);
}

void Win32DialogWindow::EndDialog(int result) {
  Send([&] {
    HWND hwnd = m_hwnd.load();
    // From here on calls from the worker no longer wait, and what was posted is dropped.
    m_calls.EndRun();
    if (hwnd != nullptr) ::EndDialog(hwnd, result);
  });
}

LRESULT CALLBACK Win32DialogWindow::MessageFilter(int code, WPARAM wParam, LPARAM lParam) {
  Win32DialogWindow* window = t_modalWindow;
  if (code == MSGF_DIALOGBOX && window != nullptr &&
      window->OnShortcutKey(*reinterpret_cast<const MSG*>(lParam))) {
    return TRUE;  // taken: the dialog does not see the key
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

bool Win32DialogWindow::OnShortcutKey(const MSG& message) {
  // With no control focused (the worker disabled the one that had it) the dialog gets its
  // keys as system keys.
  if (message.message != WM_KEYDOWN && message.message != WM_SYSKEYDOWN) return false;
  HWND hwnd = m_hwnd.load();
  // Keys in a message box or the open-file dialog are theirs.
  if (hwnd == nullptr || (message.hwnd != hwnd && !IsChild(hwnd, message.hwnd))) return false;
  const bool control = GetKeyState(VK_CONTROL) < 0;
  const bool otherModifier = GetKeyState(VK_MENU) < 0 || GetKeyState(VK_SHIFT) < 0;
  // Esc asks to close, as the close box does. The dialog manager turns it into Cancel only
  // for a focused control, and with none focused it would be lost. Posted, so that the
  // question is not asked from inside this filter.
  if (message.wParam == VK_ESCAPE && !control && !otherModifier) {
    PostMessageW(hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
    return true;
  }
  if (!control || otherModifier) return false;
  for (const Shortcut& shortcut : m_shortcuts) {
    if (message.wParam != static_cast<WPARAM>(shortcut.key)) continue;
    shortcut.action();
    return true;
  }
  return false;
}

void Win32DialogWindow::AddControlShortcut(char key, std::function<void()> action) {
  m_shortcuts.push_back({key, std::move(action)});
}

void Win32DialogWindow::SetAccessibleName(int controlId, const std::u16string& name) {
  m_accessibleNames[controlId] = name;
  if (HWND control = Control(controlId)) halvex::SetAccessibleName(control, name);
}

HWND Win32DialogWindow::Control(int controlId) const {
  HWND hwnd = m_hwnd.load();
  if (hwnd == nullptr || controlId == kDialogItself) return hwnd;
  if (HWND control = GetDlgItem(hwnd, controlId)) return control;
  // A 32-bit id of -1 is not always found by GetDlgItem on 64-bit systems; walk the children.
  for (HWND child = GetWindow(hwnd, GW_CHILD); child != nullptr;
       child = GetWindow(child, GW_HWNDNEXT)) {
    if (GetDlgCtrlID(child) == controlId) return child;
  }
  return nullptr;
}

void Win32DialogWindow::SetWindowText(int controlId, const std::u16string& text) {
  Send([&] {
    if (HWND window = Control(controlId)) SetWindowTextW(window, Wide(text));
  });
}

std::u16string Win32DialogWindow::GetWindowText(int controlId) {
  return SendFor(std::u16string(), [&] { return WindowText(Control(controlId)); });
}

void Win32DialogWindow::EnableWindow(int controlId, bool enable) {
  Send([&] {
    if (HWND window = Control(controlId)) ::EnableWindow(window, enable ? TRUE : FALSE);
  });
}

bool Win32DialogWindow::IsWindowEnabled(int controlId) {
  return SendFor(false, [&] {
    HWND window = Control(controlId);
    return window != nullptr && ::IsWindowEnabled(window) != FALSE;
  });
}

void Win32DialogWindow::ShowWindow(int controlId, bool show) {
  Send([&] {
    if (HWND window = Control(controlId)) ::ShowWindow(window, show ? SW_SHOW : SW_HIDE);
  });
}

bool Win32DialogWindow::IsWindowVisible(int controlId) {
  return SendFor(false, [&] {
    HWND window = Control(controlId);
    return window != nullptr && ::IsWindowVisible(window) != FALSE;
  });
}

void Win32DialogWindow::SetProgressRange(int low, int high) {
  Send([&] {
    if (HWND bar = Control(IDC_PROGRESS)) SendMessageW(bar, PBM_SETRANGE, 0, MAKELPARAM(low, high));
  });
}

void Win32DialogWindow::SetProgressPos(int position) {
  Send([&] {
    if (HWND bar = Control(IDC_PROGRESS)) SendMessageW(bar, PBM_SETPOS, position, 0);
  });
}

int Win32DialogWindow::GetProgressPos() {
  return SendFor(0, [&] {
    HWND bar = Control(IDC_PROGRESS);
    return bar != nullptr ? static_cast<int>(SendMessageW(bar, PBM_GETPOS, 0, 0)) : 0;
  });
}

IconHandle Win32DialogWindow::LoadIcon(int resourceId) {
  // A shared icon of the program's resources: the system frees it, not us.
  return LoadIconW(m_instance, MAKEINTRESOURCEW(resourceId));
}

void Win32DialogWindow::SetIcon(IconHandle icon, bool big) {
  Send([&] {
    if (HWND hwnd = m_hwnd.load()) {
      SendMessageW(hwnd, WM_SETICON, big ? ICON_BIG : ICON_SMALL, reinterpret_cast<LPARAM>(icon));
    }
  });
}

bool Win32DialogWindow::IsIconic() {
  return SendFor(false, [&] {
    HWND hwnd = m_hwnd.load();
    return hwnd != nullptr && ::IsIconic(hwnd) != FALSE;
  });
}

void Win32DialogWindow::GetClientSize(int& width, int& height) {
  width = 0;
  height = 0;
  Send([&] {
    RECT client{};
    HWND hwnd = m_hwnd.load();
    if (hwnd == nullptr || !GetClientRect(hwnd, &client)) return;
    width = client.right - client.left;
    height = client.bottom - client.top;
  });
}

void Win32DialogWindow::GetSystemIconSize(int& width, int& height) {
  width = GetSystemMetrics(SM_CXICON);
  height = GetSystemMetrics(SM_CYICON);
}

void Win32DialogWindow::PaintIcon(IconHandle icon, int x, int y) {
  Send([&] {
    HWND hwnd = m_hwnd.load();
    if (hwnd == nullptr) return;
    PAINTSTRUCT paint{};
    HDC dc = BeginPaint(hwnd, &paint);
    SendMessageW(hwnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
    DrawIcon(dc, x, y, static_cast<HICON>(icon));
    EndPaint(hwnd, &paint);
    m_painting = Painting::kIcon;
  });
}

void Win32DialogWindow::DefaultPaint() {
  Send([&] { m_painting = Painting::kDefault; });
}

MessageBoxResult Win32DialogWindow::MessageBox(const std::u16string& text,
                                               const std::u16string& caption,
                                               MessageBoxButtons buttons, MessageBoxIcon icon) {
  const bool yesNo = buttons == MessageBoxButtons::kYesNo;
  return SendFor(DefaultAnswer(buttons), [&] {
    m_openMessage = text;
    const bool outerQuestion = std::exchange(m_questionOpen, yesNo || m_questionOpen);
    t_boxCaption = &caption;
    HHOOK hook = SetWindowsHookExW(WH_CBT, BoxCreationHook, nullptr, GetCurrentThreadId());
    const int answer = MessageBoxW(m_hwnd.load(), Wide(text), Wide(caption),
                                   (yesNo ? MB_YESNO | MB_DEFBUTTON2 : MB_OK) | IconStyle(icon));
    if (hook != nullptr) UnhookWindowsHookEx(hook);
    t_boxCaption = nullptr;
    m_questionOpen = outerQuestion;
    m_openMessage.clear();
    if (!yesNo) return MessageBoxResult::kOk;
    return answer == IDYES ? MessageBoxResult::kYes : MessageBoxResult::kNo;
  });
}

void Win32DialogWindow::EndOpenQuestion() {
  Send([&] {
    HWND owner = m_hwnd.load();
    if (!m_questionOpen || owner == nullptr) return;
    // The message box is the dialog's visible owned window with a No button.
    for (HWND box = GetWindow(GetDesktopWindow(), GW_CHILD); box != nullptr;
         box = GetWindow(box, GW_HWNDNEXT)) {
      HWND no = GetDlgItem(box, IDNO);
      if (GetWindow(box, GW_OWNER) != owner || no == nullptr || !::IsWindowVisible(box)) continue;
      // As a click on No: the box hides at once, and its loop ends once control returns to it.
      SendMessageW(box, WM_COMMAND, MAKEWPARAM(IDNO, BN_CLICKED), reinterpret_cast<LPARAM>(no));
      m_questionOpen = false;
      return;
    }
  });
}

std::optional<std::string> Win32DialogWindow::GetOpenFileName(const OpenFileRequest& request) {
  return SendFor(std::optional<std::string>(), [&]() -> std::optional<std::string> {
    // Each file type's name and pattern, each ended by a NUL, and a NUL to end the list.
    std::u16string filter;
    for (const std::u16string& part : {request.filterName, request.filterPattern,
                                       request.allFilesName, std::u16string(u"*.*")}) {
      filter += part;
      filter.push_back(u'\0');
    }
    filter.push_back(u'\0');
    const std::u16string initialFolder = FromUtf8(request.initialFolder);
    std::u16string file(kFileNameCapacity, u'\0');

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = m_hwnd.load();
    dialog.lpstrFilter = Wide(filter);
    dialog.nFilterIndex = 1;
    dialog.lpstrFile = reinterpret_cast<LPWSTR>(file.data());
    dialog.nMaxFile = kFileNameCapacity;
    dialog.lpstrInitialDir = initialFolder.empty() ? nullptr : Wide(initialFolder);
    dialog.lpstrDefExt = Wide(request.defaultExtension);
    // The overwrite prompt means nothing to an open dialog; the file need not exist, so a
    // name that cannot be opened is the launch's to handle.
    dialog.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
    if (!GetOpenFileNameW(&dialog)) return std::nullopt;
    return ToUtf8(file.substr(0, file.find(u'\0')));
  });
}

}  // namespace halvex
