#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/update_dlg.h"
#include "controller/virtual_controller.h"
#include "image/sample_image.h"
#include "platform/clock.h"
#include "protocol/run_state.h"
#include "tests/support/scoped_environment.h"
#include "tests/support/update_rig.h"
#include "tests/support/window_layer_headless.h"

namespace halvex::testing {

// Virtual time whose sleeps can be held: a test can then act while the worker stands inside
// an update, and learns that it does without waiting on real time.
class GatedClock final : public Clock {
 public:
  uint64_t NowMs() override { return m_time.NowMs(); }
  void Sleep(uint32_t ms) override;

  // Sleeps of `shortestHeld` ms or more wait at the gate; shorter ones pass.
  void Hold(uint32_t shortestHeld = 0);
  void Release();
  // True once somebody sleeps at the held gate and is held there.
  bool WaitForHeldSleeper();

 private:
  VirtualClock m_time;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  bool m_held = false;
  uint32_t m_shortestHeld = 0;
  std::vector<uint32_t> m_sleeping;  // the lengths of the sleeps at the gate now
};

// A HID stack that counts the presence checks made through it: each lists the interfaces.
class CountingTransport final : public HidTransport {
 public:
  explicit CountingTransport(HidTransport& inner) : m_inner(inner) {}

  bool Enumerate(std::vector<HidInterfaceInfo>& interfaces) override;
  HidHandle Open(const std::string& path, HidAccess access) override;
  void Close(HidHandle handle) override;
  bool GetAttributes(HidHandle handle, uint16_t& vendorId, uint16_t& productId) override;
  ReadResult ReadReport(HidHandle handle, uint8_t (&report)[kReportSize],
                        uint32_t timeoutMs) override;
  bool WriteReport(HidHandle handle, const uint8_t* report, size_t length) override;
  DeviceNotifyHandle RegisterDeviceNotification(DeviceChangeSink& sink) override;
  void UnregisterDeviceNotification(DeviceNotifyHandle handle) override;

  std::atomic<int> enumerations{0};

 private:
  HidTransport& m_inner;
};

// The main dialog on the headless window, with a virtual controller on a virtual bus and a
// scratch folder for images and the log. The test plays the dialog's thread.
struct DialogRig {
  // The log may go to the scratch folder's logNames, in this order.
  explicit DialogRig(const char* locale = "en_US.UTF-8",
                     const std::vector<std::string>& logNames = {"1.txt"});
  // Opens the gate, so that the dialog can stop and join a worker that a failed test left
  // holding.
  ~DialogRig() { clock.Release(); }

  void PlugController() { bus.Plug(controller); }
  // Creates the dialog's window (OnInitDialog) and lets it handle what that posted.
  void Start();
  // A device event as the system sends it, handled on the dialog's thread.
  void Deliver(uint32_t eventCode);
  std::string WriteFile(const std::string& name, const std::vector<uint8_t>& bytes);
  // Picks `path` in the next open-file dialog and clicks "USB_Update"; false when the
  // button could not be clicked.
  bool ChooseImage(const std::string& path);
  // Starts an update of `image` and holds the worker in its first exchange, the flash
  // information request: the update runs, the flag is set and the button disabled.
  void HoldWorkerInFirstExchange(const std::string& image);
  // Waits for the worker to end, then lets the dialog handle what was posted meanwhile.
  void FinishUpdate() { Settle(); }
  // Lets the dialog handle what was posted, and waits for each worker that this starts (the
  // type probe runs on one), until nothing runs and nothing waits.
  void Settle();

  bool ButtonEnabled() { return window.IsWindowEnabled(IDC_USB_UPDATE); }
  std::vector<WindowCall> MessageBoxes() { return window.Calls(WindowCall::Kind::kMessageBox); }
  // The log where the last launch put it, closed first: it is opened unshared.
  std::u16string Log() {
    state.g_fileLog.Close();
    return ReadLogText(state.g_strLogPath);
  }

  ScopedUiLanguage language;
  TempDir dir;
  std::vector<std::string> logPaths;
  std::string logPath;  // the first of them
  VirtualClock busClock;
  VirtualHidTransport bus{busClock};
  CountingTransport transport{bus};
  GatedClock clock;
  std::shared_ptr<VirtualController> controller = std::make_shared<VirtualController>();
  RunState state;
  HeadlessDialogWindow window;
  CUpdateDlg dlg{window, transport, clock, state, logPaths};
};

// The images the dialog tests flash: a body of `areaBytes` behind the controller's default
// update start.
SampleImageSpec ImageWithArea(uint32_t areaBytes);

inline constexpr char16_t kTitle[] = u"Halvex Update v2.16";

// Calls as the dialog makes them, for comparing call sequences.
WindowCall EnableCall(int controlId, bool enable);
WindowCall ShowCall(int controlId, bool show);
WindowCall TextCall(int controlId, const std::u16string& text);
WindowCall MessageBoxCall(const std::u16string& text, MessageBoxButtons buttons,
                          MessageBoxIcon icon = MessageBoxIcon::kInformation);

}  // namespace halvex::testing
