#include "window/window_layer_gtk.h"

#include <gtk/gtk.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <utility>

#include "platform/utf.h"
#include "window/dialog_layout_gtk.h"
#include "window/file_filter_gtk.h"
#include "window/program_icon.h"

namespace halvex {

// Shared by the window and every call or task on its way to the dialog's thread, so that one
// arriving after the window went finds out without touching it.
struct DialogThreadHandOver {
  std::mutex mutex;
  std::condition_variable changed;
  bool windowGone = false;

  bool WindowGone() {
    std::lock_guard<std::mutex> lock(mutex);
    return windowGone;
  }
  void SetWindowGone(bool gone) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      windowGone = gone;
    }
    changed.notify_all();
  }
};

namespace {

// A call from another thread, waiting for the dialog's thread.
struct SentCall {
  enum class State { kQueued, kRunning, kDone, kDropped };
  std::shared_ptr<DialogThreadHandOver> handOver;
  const std::function<void()>* call;
  State state = State::kQueued;
};

gboolean RunSentCall(gpointer data) {
  auto& sent = *static_cast<std::shared_ptr<SentCall>*>(data);
  auto& handOver = *sent->handOver;
  {
    std::lock_guard<std::mutex> lock(handOver.mutex);
    if (sent->state != SentCall::State::kQueued) return G_SOURCE_REMOVE;
    sent->state = SentCall::State::kRunning;
  }
  (*sent->call)();
  {
    std::lock_guard<std::mutex> lock(handOver.mutex);
    sent->state = SentCall::State::kDone;
  }
  handOver.changed.notify_all();
  return G_SOURCE_REMOVE;
}

void DeleteSentCall(gpointer data) {
  delete static_cast<std::shared_ptr<SentCall>*>(data);
}

struct PostedTask {
  std::shared_ptr<DialogThreadHandOver> handOver;
  std::function<void()> task;
};

gboolean RunPostedTask(gpointer data) {
  auto& posted = *static_cast<PostedTask*>(data);
  if (!posted.handOver->WindowGone()) posted.task();
  return G_SOURCE_REMOVE;
}

void DeletePostedTask(gpointer data) {
  delete static_cast<PostedTask*>(data);
}

struct BoxKind {
  GtkMessageType type;
  const char* iconName;  // the desktop's standard icon
};

BoxKind KindOf(MessageBoxIcon icon) {
  switch (icon) {
    case MessageBoxIcon::kInformation:
      break;
    case MessageBoxIcon::kWarning:
      return {GTK_MESSAGE_WARNING, "dialog-warning"};
    case MessageBoxIcon::kError:
      return {GTK_MESSAGE_ERROR, "dialog-error"};
    case MessageBoxIcon::kQuestion:
      return {GTK_MESSAGE_QUESTION, "dialog-question"};
  }
  return {GTK_MESSAGE_INFO, "dialog-information"};
}

// GTK 3 message boxes no longer draw an icon for their type: the icon goes before the text,
// in the row that holds the text.
void ShowIcon(GtkWidget* box, const char* iconName) {
  GtkWidget* text = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box));
  GtkWidget* row = gtk_widget_get_parent(text);
  if (row == nullptr || !GTK_IS_BOX(row)) return;
  GtkWidget* image = gtk_image_new_from_icon_name(iconName, GTK_ICON_SIZE_DIALOG);
  gtk_widget_set_valign(image, GTK_ALIGN_START);
  gtk_box_pack_start(GTK_BOX(row), image, FALSE, FALSE, 0);
  gtk_box_reorder_child(GTK_BOX(row), image, 0);
  gtk_widget_show(image);
}

// A box as narrow as a short text has its title cut to "Halvex..." by the window manager: it
// is made at least as wide as the title in a bold title-bar font with room for the window's
// buttons beside it.
void FitTitle(GtkWidget* box, const std::string& title) {
  constexpr int kTitleBarButtons = 120;
  PangoLayout* layout = gtk_widget_create_pango_layout(box, nullptr);
  gchar* markup = g_markup_printf_escaped("<b>%s</b>", title.c_str());
  pango_layout_set_markup(layout, markup, -1);
  int width = 0;
  int height = 0;
  pango_layout_get_pixel_size(layout, &width, &height);
  g_free(markup);
  g_object_unref(layout);
  gtk_widget_set_size_request(box, width + kTitleBarButtons, -1);
}

// The chooser's buttons in GTK's own words, translated by its catalogue as its other dialogs
// are: the program's locale is set by gtk_init from the environment.
const char* GtkText(const char* text) {
  return g_dgettext("gtk30", text);
}

// A static control shows CR LF as one line break; GTK would show the CR as well.
std::string DisplayText(const std::u16string& text) {
  std::string shown = ToUtf8(text);
  std::erase(shown, '\r');
  return shown;
}

}  // namespace

GtkDialogWindow::GtkDialogWindow()
    : m_dialogThread(std::this_thread::get_id()),
      m_handOver(std::make_shared<DialogThreadHandOver>()) {}

GtkDialogWindow::~GtkDialogWindow() {
  m_handOver->SetWindowGone(true);
  DestroyWindow();
  for (IconHandle icon : m_icons) g_object_unref(icon);
}

bool GtkDialogWindow::Send(const std::function<void()>& call) {
  if (OnDialogThread()) {
    call();
    return true;
  }
  auto sent = std::make_shared<SentCall>(SentCall{m_handOver, &call});
  if (m_handOver->WindowGone()) return false;
  // Not g_main_context_invoke: between two runs of the main loop nobody owns the context, and
  // it would then run the call here, on the wrong thread.
  g_idle_add_full(G_PRIORITY_DEFAULT, RunSentCall, new std::shared_ptr<SentCall>(sent),
                  DeleteSentCall);
  std::unique_lock<std::mutex> lock(m_handOver->mutex);
  m_handOver->changed.wait(lock, [&] {
    return sent->state == SentCall::State::kDone ||
           (sent->state == SentCall::State::kQueued && m_handOver->windowGone);
  });
  if (sent->state == SentCall::State::kDone) return true;
  sent->state = SentCall::State::kDropped;
  return false;
}

void GtkDialogWindow::Post(std::function<void()> task) {
  g_idle_add_full(G_PRIORITY_DEFAULT, RunPostedTask, new PostedTask{m_handOver, std::move(task)},
                  DeletePostedTask);
}

void GtkDialogWindow::Events::PostDeviceChange(uint32_t eventCode) {
  GtkDialogWindow& window = m_window;
  window.Post([&window, eventCode] {
    if (window.m_handler != nullptr) window.m_handler->OnDeviceChange(eventCode, 0);
  });
}

int GtkDialogWindow::DoModal(DialogHandler& handler) {
  m_handler = &handler;
  m_result = 0;
  m_ended = false;
  m_handOver->SetWindowGone(false);
  BuildWindow();
  m_loop = g_main_loop_new(nullptr, FALSE);

  handler.OnInitDialog();
  if (!m_ended) {
    // The first push button that may take the focus gets it, as a dialog's does.
    GtkWidget* button = Widget(IDC_USB_UPDATE);
    if (button != nullptr && gtk_widget_is_sensitive(button)) gtk_widget_grab_focus(button);
    gtk_window_present(GTK_WINDOW(m_window));
    g_main_loop_run(m_loop);
  }

  DestroyWindow();
  g_main_loop_unref(m_loop);
  m_loop = nullptr;
  m_handler = nullptr;
  return m_result;
}

void GtkDialogWindow::BuildWindow() {
  DestroyWindow();
  TemplateWindow built = CreateTemplate102Window();
  m_window = built.window;
  m_controls[kDialogItself] = {m_window, {}};
  for (TemplateControlWidget& control : built.controls) {
    m_controls[control.id] = {control.widget, std::move(control.text)};
  }
  g_signal_connect(m_window, "delete-event", G_CALLBACK(OnDeleteEvent), this);
  g_signal_connect(m_window, "key-press-event", G_CALLBACK(OnKeyPressEvent), this);
  g_signal_connect(m_window, "draw", G_CALLBACK(OnDraw), this);
  g_signal_connect(Widget(IDC_USB_UPDATE), "clicked", G_CALLBACK(OnButtonClicked), this);
  for (const auto& [controlId, name] : m_accessibleNames) SetAccessibleName(controlId, name);
}

void GtkDialogWindow::SetAccessibleName(int controlId, const std::u16string& name) {
  m_accessibleNames[controlId] = name;
  if (GtkWidget* widget = Widget(controlId)) {
    atk_object_set_name(gtk_widget_get_accessible(widget), ToUtf8(name).c_str());
  }
}

void GtkDialogWindow::DestroyWindow() {
  m_controls.clear();
  if (m_window == nullptr) return;
  gtk_widget_destroy(m_window);
  m_window = nullptr;
}

int GtkDialogWindow::OnDeleteEvent(GtkWidget*, void*, void* self) {
  static_cast<GtkDialogWindow*>(self)->RequestClose(kIdCancel);
  return TRUE;  // the modal run destroys the window when it ends
}

int GtkDialogWindow::OnKeyPressEvent(GtkWidget*, void* event, void* self) {
  const auto* key = static_cast<GdkEventKey*>(event);
  return static_cast<GtkDialogWindow*>(self)->OnKeyPress(key->keyval, key->state);
}

// Painting goes to the handler as it would on Windows; it asks for the default painting,
// which GTK does once this returns.
int GtkDialogWindow::OnDraw(GtkWidget*, void*, void* self) {
  auto* window = static_cast<GtkDialogWindow*>(self);
  if (window->m_handler != nullptr) window->m_handler->OnPaint();
  return FALSE;
}

void GtkDialogWindow::OnButtonClicked(GtkWidget*, void* self) {
  auto* window = static_cast<GtkDialogWindow*>(self);
  if (window->m_handler != nullptr) window->m_handler->OnUsbUpdate();
}

void GtkDialogWindow::EndDialog(int result) {
  Send([&] {
    m_result = result;
    m_ended = true;
    // From here on the worker's calls no longer wait, and what was posted is dropped, even
    // before the main loop has come back to DoModal.
    m_handOver->SetWindowGone(true);
    if (m_loop != nullptr) g_main_loop_quit(m_loop);
  });
}

void GtkDialogWindow::RequestClose(int result) {
  if (m_handler != nullptr && !m_handler->OnCloseRequest()) return;
  EndDialog(result);
}

GtkWidget* GtkDialogWindow::Widget(int controlId) const {
  const auto found = m_controls.find(controlId);
  return found == m_controls.end() ? nullptr : found->second.widget;
}

void GtkDialogWindow::SetWindowText(int controlId, const std::u16string& text) {
  Send([&] {
    const auto found = m_controls.find(controlId);
    if (found == m_controls.end()) return;
    found->second.text = text;
    GtkWidget* widget = found->second.widget;
    if (GTK_IS_WINDOW(widget)) {
      gtk_window_set_title(GTK_WINDOW(widget), ToUtf8(text).c_str());
    } else if (GTK_IS_BUTTON(widget)) {
      gtk_button_set_label(GTK_BUTTON(widget), ToUtf8(text).c_str());
    } else if (GTK_IS_LABEL(widget)) {
      gtk_label_set_text(GTK_LABEL(widget), DisplayText(text).c_str());
    }
  });
}

std::u16string GtkDialogWindow::GetWindowText(int controlId) {
  return SendFor(std::u16string(), [&] {
    const auto found = m_controls.find(controlId);
    return found == m_controls.end() ? std::u16string() : found->second.text;
  });
}

void GtkDialogWindow::EnableWindow(int controlId, bool enable) {
  Send([&] {
    if (GtkWidget* widget = Widget(controlId)) gtk_widget_set_sensitive(widget, enable);
  });
}

bool GtkDialogWindow::IsWindowEnabled(int controlId) {
  return SendFor(false, [&] {
    GtkWidget* widget = Widget(controlId);
    return widget != nullptr && gtk_widget_get_sensitive(widget);
  });
}

void GtkDialogWindow::ShowWindow(int controlId, bool show) {
  Send([&] {
    if (GtkWidget* widget = Widget(controlId)) gtk_widget_set_visible(widget, show);
  });
}

bool GtkDialogWindow::IsWindowVisible(int controlId) {
  // Visible means shown with every window it lies in, so no control is visible before the
  // dialog itself is.
  return SendFor(false, [&] {
    GtkWidget* widget = Widget(controlId);
    return widget != nullptr && gtk_widget_is_visible(widget);
  });
}

void GtkDialogWindow::SetProgressRange(int low, int high) {
  Send([&] {
    m_progressLow = low;
    m_progressHigh = high;
    SetProgressPos(m_progressPos);
  });
}

void GtkDialogWindow::SetProgressPos(int position) {
  Send([&] {
    // A progress bar keeps its position inside its range.
    m_progressPos = std::clamp(position, m_progressLow, std::max(m_progressLow, m_progressHigh));
    GtkWidget* widget = Widget(IDC_PROGRESS);
    if (widget == nullptr) return;
    const int span = m_progressHigh - m_progressLow;
    const double fraction = span > 0 ? double(m_progressPos - m_progressLow) / span : 0.0;
    gtk_progress_bar_set_fraction(GTK_PROGRESS_BAR(widget), fraction);
  });
}

int GtkDialogWindow::GetProgressPos() {
  return SendFor(0, [&] { return m_progressPos; });
}

IconHandle GtkDialogWindow::LoadIcon(int resourceId) {
  return SendFor(IconHandle(nullptr), [&]() -> IconHandle {
    if (resourceId != IDR_MAINFRAME) return nullptr;
    GdkPixbuf* icon = LoadProgramIcon(kProgramIconPixels);
    if (icon != nullptr) m_icons.push_back(icon);
    return icon;
  });
}

void GtkDialogWindow::SetIcon(IconHandle icon, bool big) {
  (void)big;  // GTK scales the one icon to whatever size the desktop asks for
  Send([&] {
    if (m_window != nullptr && icon != nullptr) {
      gtk_window_set_icon(GTK_WINDOW(m_window), static_cast<GdkPixbuf*>(icon));
    }
  });
}

bool GtkDialogWindow::IsIconic() {
  return SendFor(false, [&] {
    GdkWindow* window = m_window != nullptr ? gtk_widget_get_window(m_window) : nullptr;
    return window != nullptr && (gdk_window_get_state(window) & GDK_WINDOW_STATE_ICONIFIED) != 0;
  });
}

void GtkDialogWindow::GetClientSize(int& width, int& height) {
  width = 0;
  height = 0;
  Send([&] {
    if (m_window == nullptr) return;
    width = gtk_widget_get_allocated_width(m_window);
    height = gtk_widget_get_allocated_height(m_window);
  });
}

void GtkDialogWindow::GetSystemIconSize(int& width, int& height) {
  width = 32;
  height = 32;
  Send([&] { gtk_icon_size_lookup(GTK_ICON_SIZE_DND, &width, &height); });
}

// A minimised X11 window has no client area to paint: the desktop shows the icon given with
// SetIcon, and GTK draws the controls of a normal window itself once the draw handler returns.
void GtkDialogWindow::PaintIcon(IconHandle, int, int) {}
void GtkDialogWindow::DefaultPaint() {}

MessageBoxResult GtkDialogWindow::MessageBox(const std::u16string& text,
                                             const std::u16string& caption,
                                             MessageBoxButtons buttons, MessageBoxIcon icon) {
  const bool yesNo = buttons == MessageBoxButtons::kYesNo;
  return SendFor(DefaultAnswer(buttons), [&] {
    GtkWidget* box = gtk_message_dialog_new(
        m_window != nullptr ? GTK_WINDOW(m_window) : nullptr,
        GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT), KindOf(icon).type,
        yesNo ? GTK_BUTTONS_YES_NO : GTK_BUTTONS_OK, "%s", DisplayText(text).c_str());
    ShowIcon(box, KindOf(icon).iconName);
    gtk_window_set_title(GTK_WINDOW(box), ToUtf8(caption).c_str());
    FitTitle(box, ToUtf8(caption));
    gtk_dialog_set_default_response(GTK_DIALOG(box), yesNo ? GTK_RESPONSE_NO : GTK_RESPONSE_OK);
    gtk_window_set_position(GTK_WINDOW(box), GTK_WIN_POS_CENTER_ON_PARENT);
    gtk_window_present(GTK_WINDOW(box));
    m_openMessage = text;
    GtkWidget* outerQuestion = std::exchange(m_openQuestion, yesNo ? box : m_openQuestion);
    const int response = gtk_dialog_run(GTK_DIALOG(box));
    m_openQuestion = outerQuestion;
    m_openMessage.clear();
    gtk_widget_destroy(box);
    if (!yesNo) return MessageBoxResult::kOk;
    return response == GTK_RESPONSE_YES ? MessageBoxResult::kYes : MessageBoxResult::kNo;
  });
}

void GtkDialogWindow::EndOpenQuestion() {
  Send([&] {
    if (m_openQuestion == nullptr) return;
    // Hidden now: the box's own loop returns only once whatever opens next has closed.
    gtk_widget_hide(m_openQuestion);
    gtk_dialog_response(GTK_DIALOG(m_openQuestion), GTK_RESPONSE_NO);
    m_openQuestion = nullptr;
  });
}

std::optional<std::string> GtkDialogWindow::GetOpenFileName(const OpenFileRequest& request) {
  return SendFor(std::optional<std::string>(), [&] {
    GtkWidget* chooser = gtk_file_chooser_dialog_new(
        m_chooserTitle.empty() ? nullptr : ToUtf8(m_chooserTitle).c_str(),
        m_window != nullptr ? GTK_WINDOW(m_window) : nullptr, GTK_FILE_CHOOSER_ACTION_OPEN,
        GtkText("_Cancel"), GTK_RESPONSE_CANCEL, GtkText("_Open"), GTK_RESPONSE_ACCEPT, nullptr);
    GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
    gtk_window_set_modal(GTK_WINDOW(chooser), TRUE);
    gtk_file_chooser_set_local_only(files, TRUE);
    gtk_file_chooser_add_filter(files, MakeFileFilter(request.filterName, request.filterPattern));
    gtk_file_chooser_add_filter(files, MakeFileFilter(request.allFilesName, u"*"));
    if (!request.initialFolder.empty()) {
      gtk_file_chooser_set_current_folder(files, request.initialFolder.c_str());
    }
    std::optional<std::string> chosen;
    if (gtk_dialog_run(GTK_DIALOG(chooser)) == GTK_RESPONSE_ACCEPT) {
      if (gchar* path = gtk_file_chooser_get_filename(files)) {
        chosen = path;
        g_free(path);
      }
    }
    gtk_widget_destroy(chooser);
    return chosen;
  });
}

void GtkDialogWindow::AddControlShortcut(unsigned keyval, std::function<void()> action) {
  m_shortcuts.push_back({gdk_keyval_to_lower(keyval), std::move(action)});
}

bool GtkDialogWindow::OnKeyPress(unsigned keyval, unsigned modifiers) {
  const unsigned held = modifiers & gtk_accelerator_get_default_mod_mask();
  if (held == GDK_CONTROL_MASK) {
    for (const Shortcut& shortcut : m_shortcuts) {
      if (shortcut.keyval != gdk_keyval_to_lower(keyval)) continue;
      shortcut.action();
      return true;
    }
    return false;
  }
  if (held != 0) return false;
  switch (keyval) {
    case GDK_KEY_Escape:
      RequestClose(kIdCancel);
      return true;
    case GDK_KEY_Return:
    case GDK_KEY_KP_Enter:
    case GDK_KEY_ISO_Enter: {
      // Enter clicks the push button that has the focus. With none it does nothing: a dialog
      // framework would take it for OK and end the program, without a word, for a key that
      // users press to confirm or by accident after a re-plug took the button's focus.
      GtkWidget* focus = gtk_window_get_focus(GTK_WINDOW(m_window));
      return !(focus != nullptr && GTK_IS_BUTTON(focus) && gtk_widget_is_sensitive(focus));
    }
    default:
      return false;
  }
}

}  // namespace halvex
