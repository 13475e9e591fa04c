// The desktop program on Windows: the update dialog of template 102, talking to the
// controller through the system's HID stack, or to the built-in virtual controller.

#include "window/window_layer_win32.h"
// (first: it keeps <windows.h> from renaming the window layer's members)
#include <commctrl.h>
#include <objbase.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/dialog_state_dump.h"
#include "app/program_options.h"
#include "app/texts.h"
#include "app/update_app.h"
#include "app/update_recording.h"
#include "app/version_text.h"
#include "app/virtual_cable.h"
#include "controller/virtual_scenarios.h"
#include "hid/transport_win32.h"
#include "platform/clock.h"
#include "platform/command_line.h"
#include "platform/environment.h"
#include "platform/utf.h"
#include "protocol/run_state.h"
#include "window/window_layer_win32.h"

namespace halvex {
namespace {

// Cable text and variables that ProgramUsage merges into --help. The first string ends in its own
// newline because ProgramUsage adds only the blank line after it.
const SystemUsage kUsage{
    "With the virtual controller, Ctrl+U in the window unplugs it, or plugs it back in.\n",
    {{"HALVEX_DUMP_STATE=FILE", "on Ctrl+D in the window, write the window's state to FILE"}}};

// A program without a console tells its usage in a message box.
void Tell(const std::string& text, UINT icon) {
  // wchar_t has 16 bits on Windows, so UTF-16 text can be passed through a cast. Both temporary
  // strings live until MessageBoxW returns, which keeps the pointers valid while the box is open.
  MessageBoxW(nullptr, reinterpret_cast<LPCWSTR>(FromUtf8(text).c_str()),
              reinterpret_cast<LPCWSTR>(LoadText(6).c_str()), MB_OK | icon);
}

int CannotRecord(const std::string& error) {
  Tell(error, MB_ICONERROR);
  return 1;
}

// Declaration order matters: the app keeps a reference to the chosen transport, so the transport
// and the recording come before it and are destroyed after it.
int RunWithHardware(Win32DialogWindow& window, RunState& state, const ProgramOptions& options) {
  Win32HidTransport transport;
  UpdateRecording recording;
  std::string error;
  HidTransport* dialogTransport = DesktopTransport(options, transport, recording, error);
  // A null transport ends the run with exit code 1 before the dialog is shown.
  if (dialogTransport == nullptr) return CannotRecord(error);
  CUpdateApp app(window, *dialogTransport, SystemClock(), state, options.pace);
  // Blocks until the dialog is closed. The 0 returned afterwards says that the dialog ran, not
  // that an update succeeded.
  app.InitInstance();
  return 0;
}

int RunWithVirtualController(Win32DialogWindow& window, RunState& state,
                             const ProgramOptions& options) {
  VirtualHidTransport bus(SystemClock());
  // The lookup result is dereferenced unchecked: ParseProgramOptions has already refused an
  // unknown scenario whenever the virtual controller is chosen.
  VirtualCable cable(bus, MakeVirtualController(*FindVirtualScenario(options.scenario)));
  // Plugged before the dialog starts, so that its startup presence check can already find the
  // controller.
  if (!options.startUnplugged) cable.Plug();
  // The window belongs to wWinMain and outlives the cable captured here by reference, so the
  // shortcut is usable only while this function runs.
  window.AddControlShortcut('U', [&cable] { cable.Toggle(); });
  UpdateRecording recording;
  std::string error;
  HidTransport* dialogTransport = DesktopTransport(options, bus, recording, error);
  if (dialogTransport == nullptr) return CannotRecord(error);

  CUpdateApp app(window, *dialogTransport, SystemClock(), state, options.pace);
  app.InitInstance();

  // The dialog has joined its worker, so the flash holds what the update left.
  const auto flashPath = ReadEnvironment("HALVEX_VIRTUAL_FLASH_DUMP");
  // An unset or empty variable skips the dump and leaves the exit code at 0; only a dump that was
  // asked for and failed gives 1.
  if (flashPath && !flashPath->empty() && !cable.DumpFlash(*flashPath)) {
    std::fprintf(stderr, "halvex-update: cannot write the virtual flash to %s\n",
                 flashPath->c_str());
    return 1;
  }
  return 0;
}

}  // namespace
}  // namespace halvex

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
  using namespace halvex;
  ProgramOptions options;
  std::string error;
  if (!ParseProgramOptions(CommandLineArguments(0, nullptr), options, error)) {
    Tell(error + "\n\n" + ProgramUsage(kUsage), MB_ICONERROR);
    return 2;
  }
  if (options.help) {
    Tell(ProgramUsage(kUsage), MB_ICONINFORMATION);
    return 0;
  }
  if (options.version) {
    Tell(VersionText("halvex-update"), MB_ICONINFORMATION);
    return 0;
  }

  // The progress bar's window class comes from the common controls.
  const INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_PROGRESS_CLASS};
  InitCommonControlsEx(&controls);
  // A screen reader in another process gets the controls' accessible objects through COM,
  // on the dialog's thread.
  const bool comStarted = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));

  RunState state;
  Win32DialogWindow window(instance);
  window.SetAccessibleName(IDC_PROGRESS, ProgressBarName());
  window.SetAccessibleName(IDC_USB_UPDATE, kUpdateButtonName);
  const auto statePath = ReadEnvironment("HALVEX_DUMP_STATE");
  if (statePath && !statePath->empty()) {
    window.AddControlShortcut('D', [&window, path = *statePath] {
      if (!WriteDialogState(window, path)) {
        std::fprintf(stderr, "halvex-update: cannot write the window's state to %s\n",
                     path.c_str());
      }
    });
  }
  const int result = options.virtualController ? RunWithVirtualController(window, state, options)
                                               : RunWithHardware(window, state, options);
  if (comStarted) CoUninitialize();
  return result;
}
