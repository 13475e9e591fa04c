#pragma once

// Include this header before anything that includes window/window_layer.h.
#include <atomic>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/windows_header.h"
#include "window/dialog_call_queue.h"
#include "window/window_layer.h"

namespace halvex {

// The dialog as a Win32 modal dialog from template 102 of the program's resources.
// Construct it on the thread that will run DoModal; that thread is the dialog's thread.
//
// Calls from other threads are carried out on the dialog's thread and wait for it, as a
// window message sent to the dialog does; they go through a queue of the layer's own rather
// than straight to the window, so that once the modal run has ended they return at once
// without effect (empty text, disabled, hidden, position 0, OK or No to a question, no
// file), as the window layer's contract asks, instead of waiting on a thread that may be
// joining them.
class Win32DialogWindow final : public DialogWindow {
 public:
  // `instance` holds the resources: template 102, icon 128 and the string table.
  explicit Win32DialogWindow(HINSTANCE instance);
  Win32DialogWindow(const Win32DialogWindow&) = delete;
  Win32DialogWindow& operator=(const Win32DialogWindow&) = delete;

  // -1 when the dialog could not be created (for example without a display).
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
  std::u16string OpenMessageText() override { return m_openMessage; }
  std::optional<std::string> GetOpenFileName(const OpenFileRequest& request) override;

  DeviceChangeSink& DeviceEvents() override { return m_deviceEvents; }
  void Post(std::function<void()> task) override;

  // Ctrl + the key (an upper-case letter, 'A' to 'Z') runs `action` on the dialog's thread
  // while the dialog or one of its controls has the keyboard.
  void AddControlShortcut(char key, std::function<void()> action);
  // The name that screen readers read for a control, in place of its window text or of none
  // (a progress bar has none); for the window built by the next DoModal, and the one open
  // now. Call on the dialog's thread.
  void SetAccessibleName(int controlId, const std::u16string& name);

 private:
  class Events final : public DeviceChangeSink {
   public:
    explicit Events(Win32DialogWindow& window) : m_window(window) {}
    // The window receives WM_DEVICECHANGE itself once registered for it.
    void* NativeWindow() override { return m_window.m_hwnd.load(); }
    void PostDeviceChange(uint32_t eventCode) override;

   private:
    Win32DialogWindow& m_window;
  };
  struct Shortcut {
    char key;
    std::function<void()> action;
  };

  bool OnDialogThread() const { return std::this_thread::get_id() == m_dialogThread; }
  // Runs `call` on the dialog's thread, waiting for it there; false when the modal run ended
  // before the call was served.
  bool Send(const std::function<void()>& call);
  template <typename Result, typename Call>
  Result SendFor(Result fallback, Call call) {
    Send([&] { fallback = call(); });
    return fallback;
  }
  HWND Control(int controlId) const;
  void Wake();
  void RequestClose(int result);
  bool OnShortcutKey(const MSG& message);

  static INT_PTR CALLBACK DialogProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR OnPaintMessage();
  static LRESULT CALLBACK MessageFilter(int code, WPARAM wParam, LPARAM lParam);

  HINSTANCE m_instance;
  std::thread::id m_dialogThread;
  std::atomic<HWND> m_hwnd{nullptr};
  std::u16string m_openMessage;  // on the dialog's thread only
  bool m_questionOpen = false;   // a Yes/No box runs; on the dialog's thread only
  DialogCallQueue m_calls{[this] { Wake(); }};
  Events m_deviceEvents{*this};
  DialogHandler* m_handler = nullptr;
  std::vector<Shortcut> m_shortcuts;
  std::map<int, std::u16string> m_accessibleNames;
  HHOOK m_messageFilter = nullptr;
  // What the handler did with the current WM_PAINT.
  enum class Painting { kNone, kIcon, kDefault } m_painting = Painting::kNone;
};

}  // namespace halvex
