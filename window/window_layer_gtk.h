#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "window/window_layer.h"

typedef struct _GdkPixbuf GdkPixbuf;
typedef struct _GtkWidget GtkWidget;
typedef struct _GMainLoop GMainLoop;

namespace halvex {

// How calls and events get to the dialog's thread.
struct DialogThreadHandOver;

// The dialog on GTK 3: one window laid out as template 102, with the same thread rules as a
// dialog of the Windows dialog framework. Construct it on the thread that called gtk_init;
// that thread is the dialog's thread.
//
// Calls from other threads run on the dialog's thread and wait for it, as a window message
// sent to a dialog does. Once the modal run has ended the window is gone, and such calls
// return at once without effect (the defaults: empty text, disabled, hidden, position 0, OK
// or No to a question, no file), as messages sent to a destroyed window do: a worker that is
// stopped and joined after the dialog closed can never wait on a thread that waits for it.
class GtkDialogWindow final : public DialogWindow {
 public:
  GtkDialogWindow();
  ~GtkDialogWindow() override;
  GtkDialogWindow(const GtkDialogWindow&) = delete;
  GtkDialogWindow& operator=(const GtkDialogWindow&) = delete;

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

  // Ctrl + the key (a GDK key value such as GDK_KEY_u) runs `action` on the dialog's thread
  // while the dialog has the keyboard.
  void AddControlShortcut(unsigned keyval, std::function<void()> action);
  // The name that assistive technologies read for a control, in place of what GTK makes of
  // it (nothing for a progress bar); for the window built by the next DoModal, and the one
  // open now. Call on the dialog's thread.
  void SetAccessibleName(int controlId, const std::u16string& name);
  // The title of the open-file dialog.
  void SetChooserTitle(const std::u16string& title) { m_chooserTitle = title; }

  // The dialog's result when Esc or the close box closed it.
  static constexpr int kIdCancel = 2;

 private:
  struct Control {
    GtkWidget* widget = nullptr;
    std::u16string text;  // as set, CR LF included
  };
  struct Shortcut {
    unsigned keyval;
    std::function<void()> action;
  };
  class Events final : public DeviceChangeSink {
   public:
    explicit Events(GtkDialogWindow& window) : m_window(window) {}
    void PostDeviceChange(uint32_t eventCode) override;

   private:
    GtkDialogWindow& m_window;
  };

  bool OnDialogThread() const { return std::this_thread::get_id() == m_dialogThread; }
  // Runs `call` on the dialog's thread, waiting for it there as a sent window message does;
  // false when the window went before the call was served.
  bool Send(const std::function<void()>& call);
  // The same for a call with a result; `fallback` when the window went.
  template <typename Result, typename Call>
  Result SendFor(Result fallback, Call call) {
    Send([&] { fallback = call(); });
    return fallback;
  }
  GtkWidget* Widget(int controlId) const;

  void BuildWindow();
  void DestroyWindow();
  void RequestClose(int result);
  bool OnKeyPress(unsigned keyval, unsigned modifiers);

  static int OnDeleteEvent(GtkWidget*, void*, void* self);
  static int OnKeyPressEvent(GtkWidget*, void* event, void* self);
  static int OnDraw(GtkWidget*, void*, void* self);
  static void OnButtonClicked(GtkWidget*, void* self);

  std::thread::id m_dialogThread;
  std::shared_ptr<DialogThreadHandOver> m_handOver;
  Events m_deviceEvents{*this};
  DialogHandler* m_handler = nullptr;
  GMainLoop* m_loop = nullptr;
  int m_result = 0;
  bool m_ended = false;  // EndDialog came, perhaps before the main loop ran

  GtkWidget* m_window = nullptr;
  std::u16string m_openMessage;
  GtkWidget* m_openQuestion = nullptr;  // the Yes/No box being run, if any
  std::map<int, Control> m_controls;
  int m_progressLow = 0;
  int m_progressHigh = 100;
  int m_progressPos = 0;
  std::vector<Shortcut> m_shortcuts;
  std::map<int, std::u16string> m_accessibleNames;
  std::u16string m_chooserTitle;
  std::vector<GdkPixbuf*> m_icons;
};

}  // namespace halvex
