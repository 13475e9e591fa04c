// The GTK dialog on a real X display (the suite runs under Xvfb): calls from another thread,
// the end of the modal run, posted tasks, device events and the keys that close a dialog.

#include "window/window_layer_gtk.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <atomic>
#include <clocale>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/utf.h"

namespace halvex {
namespace {

// Handlers whose behaviour each test writes; records what reached them and on which thread.
class ScriptedHandler : public DialogHandler {
 public:
  // Each hook is tested before it is called, because calling an empty std::function throws
  // std::bad_function_call. A test sets only the hooks it needs.
  bool OnInitDialog() override {
    if (onInit) onInit();
    return true;
  }
  void OnPaint() override {}
  IconHandle OnQueryDragIcon() override { return nullptr; }
  // The event is recorded before the hook runs, so a hook that counts eventCodes already sees the
  // current one.
  bool OnDeviceChange(uint32_t eventCode, uintptr_t) override {
    eventCodes.push_back(eventCode);
    eventThreads.push_back(std::this_thread::get_id());
    if (onDeviceChange) onDeviceChange();
    return true;
  }
  void OnUsbUpdate() override {
    ++clicks;
    if (onClick) onClick();
  }
  // The count goes up before the hook runs, so the hook reads 1 during the first request. Without
  // a hook the close is granted.
  bool OnCloseRequest() override {
    ++closeRequests;
    return onCloseRequest ? onCloseRequest() : true;
  }

  std::function<void()> onInit;
  std::function<void()> onDeviceChange;
  std::function<void()> onClick;
  std::function<bool()> onCloseRequest;
  std::vector<uint32_t> eventCodes;
  // Grows in step with eventCodes: entry i is the thread that delivered code i.
  std::vector<std::thread::id> eventThreads;
  int clicks = 0;
  int closeRequests = 0;
};

class GtkDialogWindowTest : public ::testing::Test {
 protected:
  // gtk_init_check reports a missing display where gtk_init would end the process, and a skip in
  // SetUp keeps the test body from running.
  void SetUp() override {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "no X display";
  }

  // Runs `work` on a thread of its own while the dialog is open, and returns the dialog's
  // result once both have ended.
  int RunWithWorker(const std::function<void()>& work) {
    std::thread worker;
    // The worker starts from OnInitDialog, so its calls meet a dialog that is being run. This
    // replaces any onInit the test has set. `work` has to lead to an EndDialog, directly or
    // through a handler hook, or DoModal does not return.
    handler.onInit = [&] { worker = std::thread(work); };
    const int result = window.DoModal(handler);
    // Joining before the return lets a test read the plain variables its worker wrote without a
    // data race.
    worker.join();
    return result;
  }

  // Finds the dialog by visibility; with several visible toplevels the last in GTK's list wins,
  // and with none the result is null. Only the list's nodes are freed, since the widgets are not
  // the caller's.
  static GtkWindow* Toplevel() {
    GList* toplevels = gtk_window_list_toplevels();
    GtkWindow* found = nullptr;
    for (GList* item = toplevels; item != nullptr; item = item->next) {
      if (gtk_widget_get_visible(GTK_WIDGET(item->data))) found = GTK_WINDOW(item->data);
    }
    g_list_free(toplevels);
    return found;
  }

  // Asks for a mapped box rather than one that merely exists, so a null result tells a polling
  // timer to try again later.
  static GtkWindow* OpenMessageBox() {
    GList* toplevels = gtk_window_list_toplevels();
    GtkWindow* found = nullptr;
    for (GList* item = toplevels; item != nullptr; item = item->next) {
      if (GTK_IS_MESSAGE_DIALOG(item->data) && gtk_widget_get_mapped(GTK_WIDGET(item->data)))
        found = GTK_WINDOW(item->data);
    }
    g_list_free(toplevels);
    return found;
  }

  // Builds a key press by hand and feeds it to GTK's own dispatch, so it passes through shortcuts,
  // focus and default buttons without the X server. The default toplevel is looked up anew at each
  // call that leaves it out.
  static void PressKey(unsigned keyval, GdkModifierType modifiers = GdkModifierType(0),
                       GtkWindow* toplevel = Toplevel()) {
    ASSERT_NE(toplevel, nullptr);
    GdkWindow* target = gtk_widget_get_window(GTK_WIDGET(toplevel));
    GdkDisplay* display = gdk_window_get_display(target);
    GdkEvent* event = gdk_event_new(GDK_KEY_PRESS);
    // gdk_event_free drops a reference on the event's window, so the event must hold one of its
    // own.
    event->key.window = GDK_WINDOW(g_object_ref(target));
    event->key.time = GDK_CURRENT_TIME;
    event->key.keyval = keyval;
    event->key.state = modifiers;
    // Key bindings, such as Enter on a button, look at the key's code rather than its value.
    GdkKeymapKey* keys = nullptr;
    gint count = 0;
    // The first keymap entry is enough. If the layout has no key for this value, the code and
    // group stay 0 and only keyval identifies the key.
    if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys,
                                          &count) &&
        count > 0) {
      event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
      event->key.group = static_cast<guint8>(keys[0].group);
    }
    g_free(keys);
    // GTK 3 expects a device on input events and warns about one that has none.
    gdk_event_set_device(event, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gtk_main_do_event(event);
    gdk_event_free(event);
  }

  // Runs what the dialog's thread has queued, outside any modal run.
  static void DrainMainLoop() {
    // FALSE keeps the iteration from blocking, so the loop ends as soon as nothing is ready.
    // Timers that are not yet due stay queued.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  GtkDialogWindow window;
  ScriptedHandler handler;
};

TEST_F(GtkDialogWindowTest, CallsFromAWorkerAreCarriedOutAndAnswered) {
  std::u16string text;
  bool enabled = true;
  int position = -1;
  // The getters follow the setters on the same thread, so their answers also show that the calls
  // were carried out in order. `enabled` starts true and `position` at -1, so an unanswered call
  // cannot pass for the expected false and 100.
  const int result = RunWithWorker([&] {
    window.SetWindowText(IDC_HINT, u"first\r\nsecond");
    window.EnableWindow(IDC_USB_UPDATE, false);
    window.SetProgressRange(0, 100);
    window.SetProgressPos(150);
    text = window.GetWindowText(IDC_HINT);
    enabled = window.IsWindowEnabled(IDC_USB_UPDATE);
    position = window.GetProgressPos();
    window.EndDialog(7);
  });
  EXPECT_EQ(result, 7);
  EXPECT_EQ(text, u"first\r\nsecond");  // as set, although the label shows one line break
  EXPECT_FALSE(enabled);
  EXPECT_EQ(position, 100);  // a position beyond the range stops at its end
}

TEST_F(GtkDialogWindowTest, AWorkerWaitingWhenTheRunEndsGetsTheDeclinedAnswer) {
  // The run ends before its loop ever serves the worker's question; without the release the
  // worker would wait for ever and the join below with it.
  std::atomic<bool> asking{false};
  // Both answers start as the opposite of what is expected, so a call that returned without
  // writing its declined answer would show.
  MessageBoxResult answer = MessageBoxResult::kYes;
  std::optional<std::string> file = "not asked";
  std::thread worker;
  handler.onInit = [&] {
    worker = std::thread([&] {
      asking = true;
      answer = window.MessageBox(u"Stop?", u"caption", MessageBoxButtons::kYesNo,
                                 MessageBoxIcon::kQuestion);
      // Reached only once MessageBox has returned, so this second question is also asked without a
      // loop to serve it, and must come back empty instead of waiting.
      file = window.GetOpenFileName({});
    });
    while (!asking) std::this_thread::yield();
    // By now the worker has set `asking` and is at or just before its MessageBox call. Ending the
    // run here, still inside OnInitDialog, leaves that question without an answer from the loop.
    window.EndDialog(GtkDialogWindow::kIdCancel);
  };
  EXPECT_EQ(window.DoModal(handler), GtkDialogWindow::kIdCancel);
  worker.join();
  EXPECT_EQ(answer, MessageBoxResult::kNo);
  EXPECT_FALSE(file.has_value());
}

// A question asks before something that cannot be undone: Esc then Enter must not say Yes.
TEST_F(GtkDialogWindowTest, EnterOnAQuestionAnswersNoAndTheOpenTextIsKnown) {
  // The timer callback is a lambda without captures, as a C function pointer requires, so all it
  // needs travels through this struct.
  struct Watch {
    GtkDialogWindow* window;
    std::u16string openText;
  } watch{&window, {}};
  MessageBoxResult answer = MessageBoxResult::kYes;
  handler.onInit = [&] {
    // Posted rather than called directly, so that the box opens from the dialog's running loop and
    // not from within OnInitDialog.
    window.Post([&] {
      // Pressed from within the box's own loop, once the box is on the screen.
      g_timeout_add(
          50,
          +[](gpointer data) -> gboolean {
            GtkWindow* box = OpenMessageBox();
            // Keeps the timer alive, so the search repeats every 50 ms until the box is mapped.
            if (box == nullptr) return G_SOURCE_CONTINUE;
            auto* seen = static_cast<Watch*>(data);
            // Read before the key is pressed, because Enter closes the box and the text is then
            // empty again, as the last expectation checks.
            seen->openText = seen->window->OpenMessageText();
            PressKey(GDK_KEY_Return, GdkModifierType(0), box);
            return G_SOURCE_REMOVE;
          },
          &watch);
      // Blocks this task until the box is answered; meanwhile the box's own loop serves the timer
      // above. EndDialog therefore runs only after `answer` is set.
      answer = window.MessageBox(u"Stop the update?", u"caption", MessageBoxButtons::kYesNo,
                                 MessageBoxIcon::kQuestion);
      window.EndDialog(1);
    });
  };
  EXPECT_EQ(window.DoModal(handler), 1);
  EXPECT_EQ(answer, MessageBoxResult::kNo);
  EXPECT_EQ(watch.openText, u"Stop the update?");
  EXPECT_EQ(window.OpenMessageText(), u"") << "closed";
}

TEST_F(GtkDialogWindowTest, CallsAfterTheRunHaveNoEffectAndDoNotWait) {
  EXPECT_EQ(RunWithWorker([&] { window.EndDialog(3); }), 3);
  // The run is over and this thread waits in join, so nothing serves the dialog's loop. A call
  // that waited for an answer would hang the test. The answers are the fallbacks: an empty text,
  // and kOk for a box that has only an OK button.
  std::thread late([&] {
    window.SetWindowText(IDC_HINT, u"late");
    EXPECT_EQ(window.GetWindowText(IDC_HINT), u"");
    EXPECT_EQ(window.MessageBox(u"Done", u"caption", MessageBoxButtons::kOk,
                                MessageBoxIcon::kInformation),
              MessageBoxResult::kOk);
  });
  late.join();
}

TEST_F(GtkDialogWindowTest, TasksPostedBeforeTheRunRunInItAndLaterOnesAreDropped) {
  // Queued before DoModal is called; nothing else ends this run, so the task has to survive until
  // the loop starts.
  window.Post([&] { window.EndDialog(5); });
  bool lateTaskRan = false;
  EXPECT_EQ(window.DoModal(handler), 5);
  window.Post([&] { lateTaskRan = true; });
  // Gives a task that was wrongly kept its chance to run, which would set the flag checked next.
  DrainMainLoop();
  EXPECT_FALSE(lateTaskRan);
}

TEST_F(GtkDialogWindowTest, ATaskQueuedBehindTheOneThatEndsTheRunIsDropped) {
  bool secondRan = false;
  handler.onInit = [&] {
    window.Post([&] { window.EndDialog(4); });
    // Already queued when the first task ends the run. The drain after DoModal shows that it was
    // discarded, not merely delayed until the next loop iteration.
    window.Post([&] { secondRan = true; });
  };
  EXPECT_EQ(window.DoModal(handler), 4);
  DrainMainLoop();
  EXPECT_FALSE(secondRan);
}

TEST_F(GtkDialogWindowTest, DeviceEventsFromAnyThreadReachTheHandlerOnTheDialogsThread) {
  // Ends the run on the second event, so both have been recorded before the expectations are
  // checked.
  handler.onDeviceChange = [&] {
    if (handler.eventCodes.size() == 2) window.EndDialog(0);
  };
  RunWithWorker([&] {
    window.DeviceEvents().PostDeviceChange(kDbtDeviceArrival);
    // Carries a bit above the low 16, so a code cut to 16 bits on its way between threads would
    // fail the comparison below.
    window.DeviceEvents().PostDeviceChange(0x10000 | kDbtDeviceRemoveComplete);
  });
  EXPECT_EQ(handler.eventCodes,
            (std::vector<uint32_t>{kDbtDeviceArrival, 0x10000 | kDbtDeviceRemoveComplete}));
  // DoModal was called on the test's own thread, so that is the dialog's thread, while the events
  // were posted from the worker.
  for (const std::thread::id thread : handler.eventThreads) {
    EXPECT_EQ(thread, std::this_thread::get_id());
  }
}

TEST_F(GtkDialogWindowTest, TheCloseBoxAsksTheHandlerWhichMayKeepTheDialogOpen) {
  handler.onCloseRequest = [&] {
    // The first request is refused, and the task posted here closes the window again once the
    // refusal has returned. The second request is granted, which gives two requests in all and the
    // result kIdCancel.
    if (handler.closeRequests == 1) {
      window.Post([] { gtk_window_close(Toplevel()); });
      return false;
    }
    return true;
  };
  handler.onInit = [&] { window.Post([] { gtk_window_close(Toplevel()); }); };
  EXPECT_EQ(window.DoModal(handler), GtkDialogWindow::kIdCancel);
  EXPECT_EQ(handler.closeRequests, 2);
}

// What a key does to the dialog, by whether the update button may take the focus.
struct KeyCase {
  // Becomes part of the test's name, so it must be unique and hold only letters, digits and
  // underscores, as GoogleTest requires.
  const char* name;
  unsigned keyval;
  GdkModifierType modifiers;
  bool buttonEnabled;
  int closeRequests;  // OnCloseRequest calls
  int result;         // DoModal's result: how the dialog ended, or that the key left it open
};
// Passed to EndDialog by the Ctrl+U shortcut, so this result means that the shortcut's action ran.
constexpr int kStillOpen = -1;
constexpr int kClicked = -2;  // the button was clicked (a button clicks a moment after Enter)
// Passed to EndDialog by the two-second fallback, when the key led to no other ending.
constexpr int kNothingHappened = -3;

class GtkDialogKeyTest : public GtkDialogWindowTest,
                         public ::testing::WithParamInterface<KeyCase> {};

TEST_P(GtkDialogKeyTest, KeyActsAsInADialog) {
  const KeyCase& key = GetParam();
  // Each way the dialog can end has its own result: the shortcut, a click, a granted close request
  // or the fallback. One number from DoModal thus tells what the key did.
  window.AddControlShortcut(GDK_KEY_u, [&] { window.EndDialog(kStillOpen); });
  handler.onClick = [&] { window.EndDialog(kClicked); };
  handler.onInit = [&] {
    window.EnableWindow(IDC_USB_UPDATE, key.buttonEnabled);
    // Posted so that the key arrives in the running loop, after the button has been enabled or
    // disabled.
    window.Post([&] { PressKey(key.keyval, key.modifiers); });
  };
  // A key that does nothing leaves the dialog to this, so that every case ends.
  const guint fallback = g_timeout_add_seconds(
      2,
      [](gpointer data) {
        static_cast<GtkDialogWindow*>(data)->EndDialog(kNothingHappened);
        return G_SOURCE_REMOVE;
      },
      &window);
  const int result = window.DoModal(handler);
  // A fallback that fired has removed itself, and removing it again would name a source that no
  // longer exists. One that did not fire must go, since it holds a pointer to this test's window.
  if (result != kNothingHappened) g_source_remove(fallback);
  EXPECT_EQ(result, key.result);
  // Enter on the focused button, for example, gives kClicked, one click and no close request;
  // Escape gives kIdCancel, no click and one request.
  EXPECT_EQ(handler.clicks, result == kClicked ? 1 : 0);
  EXPECT_EQ(handler.closeRequests, key.closeRequests);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, GtkDialogKeyTest,
    ::testing::Values(KeyCase{"EscapeCancels", GDK_KEY_Escape, GdkModifierType(0), true, 1,
                              GtkDialogWindow::kIdCancel},
                      KeyCase{"EnterClicksTheFocusedButton", GDK_KEY_Return, GdkModifierType(0),
                              true, 0, kClicked},
                      KeyCase{"EnterWithoutAFocusedButtonDoesNothing", GDK_KEY_Return,
                              GdkModifierType(0), false, 0, kNothingHappened},
                      KeyCase{"KeypadEnterWithoutAFocusedButtonDoesNothing", GDK_KEY_KP_Enter,
                              GdkModifierType(0), false, 0, kNothingHappened},
                      KeyCase{"ControlShortcutRunsItsAction", GDK_KEY_u, GDK_CONTROL_MASK, true, 0,
                              kStillOpen},
                      KeyCase{"PlainLetterDoesNothing", GDK_KEY_u, GdkModifierType(0), true, 0,
                              kNothingHappened}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace halvex

namespace halvex {
namespace {

// Each box carries the toolkit's icon for how grave it is, and is at least as wide as its
// title, which a window manager would otherwise cut to "Halvex...".
TEST_F(GtkDialogWindowTest, MessageBoxesShowTheirIconAndFitTheirTitle) {
  struct Case {
    MessageBoxIcon icon;
    GtkMessageType type;
    std::string iconName;
  };
  const Case cases[] = {
      {MessageBoxIcon::kInformation, GTK_MESSAGE_INFO, "dialog-information"},
      {MessageBoxIcon::kWarning, GTK_MESSAGE_WARNING, "dialog-warning"},
      {MessageBoxIcon::kError, GTK_MESSAGE_ERROR, "dialog-error"},
      {MessageBoxIcon::kQuestion, GTK_MESSAGE_QUESTION, "dialog-question"},
  };
  // The box's text is only "OK", so a box sized by its text alone would be narrower than this
  // title.
  const char* const title = "Halvex Update v2.16 with a title longer than its text";
  // The same window is run once for each case. onInit is set again on every pass because it
  // captures that pass's `seen` and `icon`.
  for (const auto& [icon, type, iconName] : cases) {
    struct Seen {
      // GTK_MESSAGE_OTHER matches none of the cases, so a type that was never read cannot pass.
      GtkMessageType type = GTK_MESSAGE_OTHER;
      std::string iconName;
      int width = 0;
      int titleWidth = 0;
    } seen;
    handler.onInit = [&] {
      window.Post([&] {
        g_timeout_add(
            50,
            +[](gpointer data) -> gboolean {
              GtkWindow* box = OpenMessageBox();
              if (box == nullptr) return G_SOURCE_CONTINUE;
              auto* seen = static_cast<Seen*>(data);
              g_object_get(box, "message-type", &seen->type, nullptr);
              // The image shown beside the text.
              GtkWidget* text = gtk_message_dialog_get_message_area(GTK_MESSAGE_DIALOG(box));
              // The message area and the image are children of the same box, so the image is
              // looked for among its parent's children. The returned list is the caller's to free,
              // the widgets are not.
              GList* row = gtk_container_get_children(GTK_CONTAINER(gtk_widget_get_parent(text)));
              for (GList* item = row; item != nullptr; item = item->next) {
                if (!GTK_IS_IMAGE(item->data) || !gtk_widget_get_visible(GTK_WIDGET(item->data)))
                  continue;
                // The name belongs to the image, so it is copied into a std::string before the box
                // closes.
                const gchar* name = nullptr;
                gtk_image_get_icon_name(GTK_IMAGE(item->data), &name, nullptr);
                if (name != nullptr) seen->iconName = name;
              }
              g_list_free(row);
              seen->width = gtk_widget_get_allocated_width(GTK_WIDGET(box));
              // Measures the title in the box's own font. The layout is created for this call and
              // has to be released here.
              PangoLayout* layout =
                  gtk_widget_create_pango_layout(GTK_WIDGET(box), gtk_window_get_title(box));
              pango_layout_get_pixel_size(layout, &seen->titleWidth, nullptr);
              g_object_unref(layout);
              // Ends the box's loop, so the MessageBox call in the posted task returns and the
              // dialog can end.
              gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
              return G_SOURCE_REMOVE;
            },
            &seen);
        window.MessageBox(u"OK", FromUtf8(title), MessageBoxButtons::kOk, icon);
        window.EndDialog(1);
      });
    };
    EXPECT_EQ(window.DoModal(handler), 1);
    EXPECT_EQ(seen.type, type) << static_cast<int>(icon);
    EXPECT_EQ(seen.iconName, iconName);
    // Without this a title measured as 0 would let a box of any width pass the next check.
    EXPECT_GT(seen.titleWidth, 0);
    EXPECT_GT(seen.width, seen.titleWidth) << "the title does not fit";
  }
}

// The chooser has the title it is given, offers the image type first and every file beside
// it, and speaks the user's language on its own buttons where GTK has the translation.
TEST_F(GtkDialogWindowTest, FileChooserHasTheImageTypeAllFilesAndTranslatedButtons) {
  // Only asks for the current locale. The result is copied because a later setlocale call may
  // overwrite the C string.
  const std::string before = setlocale(LC_ALL, nullptr);
  if (setlocale(LC_ALL, "zh_CN.UTF-8") == nullptr) GTEST_SKIP() << "no zh_CN.UTF-8 locale";
  struct Seen {
    std::string title;
    std::vector<std::string> filters;
    std::string active;
    std::string cancel;
  } seen;
  window.SetChooserTitle(u"选择固件文件");
  handler.onInit = [&] {
    window.Post([&] {
      g_timeout_add(
          50,
          +[](gpointer data) -> gboolean {
            GtkWindow* chooser = nullptr;
            GList* toplevels = gtk_window_list_toplevels();
            for (GList* item = toplevels; item != nullptr; item = item->next) {
              if (GTK_IS_FILE_CHOOSER_DIALOG(item->data)) chooser = GTK_WINDOW(item->data);
            }
            g_list_free(toplevels);
            if (chooser == nullptr) return G_SOURCE_CONTINUE;
            auto* seen = static_cast<Seen*>(data);
            if (const gchar* title = gtk_window_get_title(chooser)) seen->title = title;
            // The caller frees the list but not the filters in it; their names are copied while
            // the chooser still exists.
            GSList* filters = gtk_file_chooser_list_filters(GTK_FILE_CHOOSER(chooser));
            for (GSList* item = filters; item != nullptr; item = item->next) {
              seen->filters.push_back(gtk_file_filter_get_name(GTK_FILE_FILTER(item->data)));
            }
            g_slist_free(filters);
            GtkFileFilter* active = gtk_file_chooser_get_filter(GTK_FILE_CHOOSER(chooser));
            if (active != nullptr) seen->active = gtk_file_filter_get_name(active);
            // Found by its response, since its label is the translated text under test.
            GtkWidget* cancel =
                gtk_dialog_get_widget_for_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
            if (cancel != nullptr) seen->cancel = gtk_button_get_label(GTK_BUTTON(cancel));
            // Cancelling makes GetOpenFileName return null, which the task expects before it ends
            // the dialog.
            gtk_dialog_response(GTK_DIALOG(chooser), GTK_RESPONSE_CANCEL);
            return G_SOURCE_REMOVE;
          },
          &seen);
      OpenFileRequest request;
      request.filterName = u"固件文件 (*.dat)";
      request.filterPattern = u"*.dat";
      request.allFilesName = u"所有文件 (*.*)";
      EXPECT_EQ(window.GetOpenFileName(request), std::nullopt);
      window.EndDialog(1);
    });
  };
  EXPECT_EQ(window.DoModal(handler), 1);
  // The locale belongs to the whole process, so it is put back before the checks and later tests
  // do not run in Chinese.
  setlocale(LC_ALL, before.c_str());
  EXPECT_EQ(seen.title, "选择固件文件");
  EXPECT_EQ(seen.filters, (std::vector<std::string>{"固件文件 (*.dat)", "所有文件 (*.*)"}));
  EXPECT_EQ(seen.active, "固件文件 (*.dat)");
  // The underscore is GTK's mnemonic mark, which the button's label keeps as plain text.
  EXPECT_EQ(seen.cancel, "取消(_C)");
}

}  // namespace
}  // namespace halvex

namespace halvex {
namespace {

// The status line has two lines of the template's width: a long text wraps onto the second
// rather than being cut, and the window keeps the size the template gives it.
TEST_F(GtkDialogWindowTest, ALongStatusLineWrapsAndTheWindowKeepsItsSize) {
  // The longest in each language, and the most lines each may take at this font.
  const struct {
    std::u16string text;
    int lines;
  } longest[] = {
      {u"Failed, the controller did not erase unit 16 of 16: re-plug the controller to update "
       u"again.",
       2},
      {u"失败，手柄没有擦除第 16 个单元（共 16 个）：重新插入手柄后可再次升级。", 1},
  };
  // The defaults fail the checks: with no status label found, statusLines stays 0 and ellipsized
  // stays true.
  struct Seen {
    int expectedLines = 0;
    int windowWidth = 0;
    int windowHeight = 0;
    int statusLines = 0;
    bool ellipsized = true;
    int statusBottom = 0;
    int buttonTop = 0;
  };
  std::vector<Seen> seen;
  int templateWidth = 0;
  int templateHeight = 0;
  int requestedWidth = 0;
  int requestedHeight = 0;
  handler.onInit = [&] {
    window.Post([&] {
      GtkWindow* toplevel = Toplevel();
      // Taken before any long text is set, as the size that both texts are compared with.
      templateWidth = gtk_widget_get_allocated_width(GTK_WIDGET(toplevel));
      templateHeight = gtk_widget_get_allocated_height(GTK_WIDGET(toplevel));
      gtk_widget_get_size_request(gtk_bin_get_child(GTK_BIN(toplevel)), &requestedWidth,
                                  &requestedHeight);
      for (const auto& [text, lines] : longest) {
        window.SetWindowText(IDC_STATUS, text);
        // Runs inside a posted task, so it turns the main loop from within to let GTK lay out the
        // new text.
        DrainMainLoop();
        // Wait for the window to take its new size, if it takes one.
        for (int i = 0; i < 20; ++i) {
          g_usleep(10000);
          DrainMainLoop();
        }
        Seen s;
        s.expectedLines = lines;
        s.windowWidth = gtk_widget_get_allocated_width(GTK_WIDGET(toplevel));
        s.windowHeight = gtk_widget_get_allocated_height(GTK_WIDGET(toplevel));
        GtkWidget* status = nullptr;
        GtkWidget* button = nullptr;
        // Walks the widget tree with a list as its stack: the front widget is taken off and its
        // children are put on in its place.
        GList* stack = g_list_prepend(nullptr, toplevel);
        while (stack != nullptr) {
          GtkWidget* widget = GTK_WIDGET(stack->data);
          stack = g_list_delete_link(stack, stack);
          // The label is recognised by the text just set, as it has no other mark here.
          if (GTK_IS_LABEL(widget) && ToUtf8(text) == gtk_label_get_text(GTK_LABEL(widget))) {
            status = widget;
          }
          if (GTK_IS_BUTTON(widget)) button = widget;
          // A GTK 3 button is itself a container; leaving it closed keeps its inner label out of
          // the search.
          if (GTK_IS_CONTAINER(widget) && !GTK_IS_BUTTON(widget)) {
            GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
            for (GList* child = children; child != nullptr; child = child->next) {
              stack = g_list_prepend(stack, child->data);
            }
            g_list_free(children);
          }
        }
        if (status != nullptr) {
          // This layout belongs to the label and must not be released, unlike one made by
          // gtk_widget_create_pango_layout.
          PangoLayout* layout = gtk_label_get_layout(GTK_LABEL(status));
          s.statusLines = pango_layout_get_line_count(layout);
          s.ellipsized = pango_layout_is_ellipsized(layout);
          GtkAllocation place;
          gtk_widget_get_allocation(status, &place);
          int textWidth = 0;
          int textHeight = 0;
          pango_layout_get_pixel_size(layout, &textWidth, &textHeight);
          // Uses the height of the text rather than of the allocation, so lines that overflow the
          // label's place still count.
          s.statusBottom = place.y + textHeight;
        }
        if (button != nullptr) {
          GtkAllocation place;
          gtk_widget_get_allocation(button, &place);
          s.buttonTop = place.y;
        }
        seen.push_back(s);
      }
      window.EndDialog(1);
    });
  };
  EXPECT_EQ(window.DoModal(handler), 1);
  // The template's size, as the window's content asks for it.
  EXPECT_EQ(templateWidth, requestedWidth);
  EXPECT_EQ(templateHeight, requestedHeight);
  // Stops here if a text was not measured; the loop below would pass without checking anything on
  // an empty list.
  ASSERT_EQ(seen.size(), 2u);
  for (const Seen& s : seen) {
    EXPECT_EQ(s.windowWidth, templateWidth) << "the window grew for the status line";
    EXPECT_EQ(s.windowHeight, templateHeight) << "the window grew for the status line";

    EXPECT_GE(s.statusLines, 1);
    EXPECT_LE(s.statusLines, s.expectedLines);
    EXPECT_FALSE(s.ellipsized) << "the status line was cut";
    EXPECT_LE(s.statusBottom, s.buttonTop) << "the second line runs under the button";
  }
}

}  // namespace
}  // namespace halvex

namespace halvex {
namespace {

// What assistive technologies are told of the controls: the names given, for the window open
// now and for one built later, and the status line as a status bar whose name is its text.
TEST_F(GtkDialogWindowTest, ControlsHaveTheirAccessibleNamesAndTheStatusIsAStatusBar) {
  // Set before DoModal, while the button's name is set in OnInitDialog. Both have to reach the
  // widgets, whichever side of the window's creation they come from.
  window.SetAccessibleName(IDC_PROGRESS, u"Update progress");
  struct Seen {
    std::string progress;
    std::string button;
    AtkRole statusRole = ATK_ROLE_INVALID;
    std::string statusName;
  };
  Seen seen;
  handler.onInit = [&] {
    window.SetAccessibleName(IDC_USB_UPDATE, u"USB Update");
    // The underscore must survive into the accessible name; text read as a mnemonic label would
    // lose it.
    window.SetWindowText(IDC_STATUS, u"Controller ready: click USB_Update.");
    window.Post([&] {
      GList* stack = g_list_prepend(nullptr, Toplevel());
      while (stack != nullptr) {
        GtkWidget* widget = GTK_WIDGET(stack->data);
        stack = g_list_delete_link(stack, stack);
        AtkObject* accessible = gtk_widget_get_accessible(widget);
        const gchar* name = atk_object_get_name(accessible);
        // ATK may return null for an object without a name, and a std::string must not be built
        // from null.
        const std::string named = name != nullptr ? name : "";
        if (GTK_IS_PROGRESS_BAR(widget)) seen.progress = named;
        if (GTK_IS_BUTTON(widget)) seen.button = named;
        // The status line is found by its role alone, so a label with the right text but another
        // role leaves both fields at their defaults.
        if (atk_object_get_role(accessible) == ATK_ROLE_STATUSBAR) {
          seen.statusRole = ATK_ROLE_STATUSBAR;
          seen.statusName = named;
        }
        if (GTK_IS_CONTAINER(widget) && !GTK_IS_BUTTON(widget)) {
          GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
          for (GList* child = children; child != nullptr; child = child->next) {
            stack = g_list_prepend(stack, child->data);
          }
          g_list_free(children);
        }
      }
      window.EndDialog(1);
    });
  };
  EXPECT_EQ(window.DoModal(handler), 1);
  EXPECT_EQ(seen.progress, "Update progress");
  EXPECT_EQ(seen.button, "USB Update");
  EXPECT_EQ(seen.statusRole, ATK_ROLE_STATUSBAR);
  EXPECT_EQ(seen.statusName, "Controller ready: click USB_Update.");
}

}  // namespace
}  // namespace halvex
