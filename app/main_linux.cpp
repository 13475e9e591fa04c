// The desktop program on Linux: the update dialog on GTK 3, talking to the controller through
// hidraw, or to the built-in virtual controller.

#include <glib-unix.h>
#include <gtk/gtk.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "app/dialog_state_dump.h"
#include "app/program_options.h"
#include "app/texts.h"
#include "app/update_app.h"
#include "app/update_recording.h"
#include "app/version_text.h"
#include "app/virtual_cable.h"
#include "controller/virtual_scenarios.h"
#include "hid/controller_id.h"
#include "hid/node_access_linux.h"
#include "hid/transport_linux.h"
#include "platform/clock.h"
#include "platform/module_path.h"
#include "platform/utf.h"
#include "protocol/run_state.h"
#include "window/window_layer_gtk.h"

namespace halvex {
namespace {

// An empty variable counts as unset. The pointer belongs to the environment and must not be freed.
const char* Environment(const char* name) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : nullptr;
}

// GLib calls this from the main loop and not inside the signal handler, so it may use GTK and
// write files. G_SOURCE_CONTINUE keeps it in place for the next SIGUSR2.
gboolean OnDumpStateSignal(gpointer window) {
  if (const char* path = Environment("HALVEX_DUMP_STATE")) {
    if (!WriteDialogState(*static_cast<DialogWindow*>(window), path)) {
      std::fprintf(stderr, "halvex-update: cannot write the window's state to %s\n", path);
    }
  }
  return G_SOURCE_CONTINUE;
}

// Handed to GLib by address, so it must outlive the source. `source` is 0 whenever no watch is
// attached.
struct HotplugWatch {
  LinuxHidTransport& transport;
  guint source = 0;
};

gboolean OnHotplugReadable(gint, GIOCondition condition, gpointer data) {
  auto& watch = *static_cast<HotplugWatch*>(data);
  if ((condition & (G_IO_ERR | G_IO_HUP | G_IO_NVAL)) != 0) {
    // Returning G_SOURCE_REMOVE destroys the source, so its id is cleared to keep RunWithHardware
    // from removing it again. If the watch stayed, a descriptor in an error state would wake the
    // loop over and over.
    watch.source = 0;
    return G_SOURCE_REMOVE;
  }
  watch.transport.ServiceNotifications();
  return G_SOURCE_CONTINUE;
}

int CannotRecord(const std::string& error) {
  std::fprintf(stderr, "halvex-update: %s\n", error.c_str());
  return 1;
}

int RunWithHardware(GtkDialogWindow& window, RunState& state, const ProgramOptions& options) {
  LinuxHidTransport transport;
  HotplugWatch watch{transport};
  // The dialog's first presence check, before the dialog is shown, registers for arrivals and
  // removals and so creates the udev monitor; the first task of the modal run can watch it.
  window.Post([&watch] {
    const int fd = watch.transport.NotificationFd();
    if (fd < 0) {
      OutputDebugText(u"No udev monitor: a controller plugged in later goes unseen\n");
      return;
    }
    watch.source = g_unix_fd_add(fd, G_IO_IN, OnHotplugReadable, &watch);
  });

  // The lambda holds `transport` by reference. This works because `transport` is declared before
  // `app`, which takes the notice, and so is destroyed after it.
  PermissionNotice notice{
      [&transport] { return transport.FindInaccessibleInterfaces(CONTROLLER_VID, kControllerPid); },
      FromUtf8(kUdevRuleFixText), u"install the udev rule, then re-plug it"};
  UpdateRecording recording;
  std::string error;
  HidTransport* dialogTransport = DesktopTransport(options, transport, recording, error);
  if (dialogTransport == nullptr) return CannotRecord(error);
  CUpdateApp app(window, *dialogTransport, SystemClock(), state, options.pace, std::move(notice));
  // Returns once the dialog has closed; the task posted above runs inside this call.
  app.InitInstance();
  // The source points to the local `watch`, so it has to go before this function returns.
  if (watch.source != 0) g_source_remove(watch.source);
  return 0;
}

gboolean OnCableSignal(gpointer cable) {
  static_cast<VirtualCable*>(cable)->Toggle();
  return G_SOURCE_CONTINUE;
}

int RunWithVirtualController(GtkDialogWindow& window, RunState& state,
                             const ProgramOptions& options) {
  VirtualHidTransport bus(SystemClock());
  // The lookup result is dereferenced unchecked, so the scenario name must have been validated
  // before this call.
  VirtualCable cable(bus, MakeVirtualController(*FindVirtualScenario(options.scenario)));
  // Plugged in before the dialog starts, so that its first presence check finds the controller.
  if (!options.startUnplugged) cable.Plug();
  window.AddControlShortcut(GDK_KEY_u, [&cable] { cable.Toggle(); });
  UpdateRecording recording;
  std::string error;
  HidTransport* dialogTransport = DesktopTransport(options, bus, recording, error);
  if (dialogTransport == nullptr) return CannotRecord(error);
  const guint cableSignal = g_unix_signal_add(SIGUSR1, OnCableSignal, &cable);

  CUpdateApp app(window, *dialogTransport, SystemClock(), state, options.pace);
  app.InitInstance();
  // Removed while `cable` still exists, since the source holds its address.
  g_source_remove(cableSignal);

  // The dialog has joined its worker, so the flash holds what the update left.
  const char* flashPath = Environment("HALVEX_VIRTUAL_FLASH_DUMP");
  // Without the variable nothing is dumped. A failed dump gives exit code 1 whatever the update
  // itself achieved.
  if (flashPath != nullptr && !cable.DumpFlash(flashPath)) {
    std::fprintf(stderr, "halvex-update: cannot write the virtual flash to %s\n", flashPath);
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace halvex

int main(int argc, char** argv) {
  using namespace halvex;
  // GTK's own options (--display and the like) first, without needing a display yet.
  gtk_parse_args(&argc, &argv);
  ProgramOptions options;
  std::string error;
  const SystemUsage usage{
      "With the virtual controller, Ctrl+U in the window or SIGUSR1 (kill -USR1 PID)\n"
      "unplugs it, or plugs it back in.\n",
      {{"HALVEX_DUMP_STATE=FILE", "on SIGUSR2, write the window's state to FILE"},
       {"HALVEX_DEBUG=1", "diagnostic lines on standard error"}}};
  if (!ParseProgramOptions({argv + 1, argv + argc}, options, error)) {
    std::fprintf(stderr, "halvex-update: %s\n\n%s", error.c_str(), ProgramUsage(usage).c_str());
    return 2;
  }
  if (options.help) {
    std::fputs(ProgramUsage(usage).c_str(), stdout);
    return 0;
  }
  if (options.version) {
    std::printf("%s\n", VersionText("halvex-update").c_str());
    return 0;
  }
  if (!gtk_init_check(&argc, &argv)) {
    std::fputs("halvex-update: cannot open the display\n", stderr);
    return 1;
  }

  RunState state;
  GtkDialogWindow window;
  window.SetChooserTitle(ChooserTitle());
  window.SetAccessibleName(IDC_PROGRESS, ProgressBarName());
  window.SetAccessibleName(IDC_USB_UPDATE, kUpdateButtonName);
  const guint dumpSignal = g_unix_signal_add(SIGUSR2, OnDumpStateSignal, &window);
  const int result = options.virtualController ? RunWithVirtualController(window, state, options)
                                               : RunWithHardware(window, state, options);
  g_source_remove(dumpSignal);
  return result;
}
