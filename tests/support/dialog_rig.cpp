#include "tests/support/dialog_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>

namespace halvex::testing {

namespace {

// Bounds the waits at the gate, so that a broken test fails instead of hanging. A passing
// test never comes near it.
constexpr std::chrono::seconds kLongestHold{60};

std::vector<std::string> PathsIn(const TempDir& dir, const std::vector<std::string>& names) {
  std::vector<std::string> paths;
  for (const std::string& name : names) paths.push_back(dir.Path(name));
  return paths;
}

}  // namespace

void GatedClock::Sleep(uint32_t ms) {
  {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_sleeping.push_back(ms);
    // Wakes WaitForHeldSleeper, which looks for this entry in m_sleeping.
    m_changed.notify_all();
    // A test that holds the gate and then waits for the sleeper itself would hang for ever.
    if (!m_changed.wait_for(lock, kLongestHold, [&] { return !m_held || ms < m_shortestHeld; })) {
      ADD_FAILURE() << "a sleeper was held for longer than any test needs";
    }
    // Erases a single entry, so another sleeper of the same length stays listed.
    m_sleeping.erase(std::find(m_sleeping.begin(), m_sleeping.end(), ms));
  }
  // Virtual time moves only after the gate has let the sleeper through, and outside the lock.
  m_time.Sleep(ms);
}

// Hold(100) lets a sleep of 99 pass and stops one of 100. With the default 0 each sleep is held,
// since no unsigned length is below it.
void GatedClock::Hold(uint32_t shortestHeld) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_held = true;
  m_shortestHeld = shortestHeld;
  m_changed.notify_all();
}

void GatedClock::Release() {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_held = false;
  m_shortestHeld = 0;
  m_changed.notify_all();
}

bool GatedClock::WaitForHeldSleeper() {
  std::unique_lock<std::mutex> lock(m_mutex);
  return m_changed.wait_for(lock, kLongestHold, [this] {
    return m_held && std::any_of(m_sleeping.begin(), m_sleeping.end(),
                                 [this](uint32_t ms) { return ms >= m_shortestHeld; });
  });
}

bool CountingTransport::Enumerate(std::vector<HidInterfaceInfo>& interfaces) {
  // Counted before forwarding, so a listing that fails counts as well.
  ++enumerations;
  return m_inner.Enumerate(interfaces);
}

HidHandle CountingTransport::Open(const std::string& path, HidAccess access) {
  return m_inner.Open(path, access);
}

void CountingTransport::Close(HidHandle handle) {
  m_inner.Close(handle);
}

bool CountingTransport::GetAttributes(HidHandle handle, uint16_t& vendorId, uint16_t& productId) {
  return m_inner.GetAttributes(handle, vendorId, productId);
}

ReadResult CountingTransport::ReadReport(HidHandle handle, uint8_t (&report)[kReportSize],
                                         uint32_t timeoutMs) {
  return m_inner.ReadReport(handle, report, timeoutMs);
}

bool CountingTransport::WriteReport(HidHandle handle, const uint8_t* report, size_t length) {
  return m_inner.WriteReport(handle, report, length);
}

DeviceNotifyHandle CountingTransport::RegisterDeviceNotification(DeviceChangeSink& sink) {
  return m_inner.RegisterDeviceNotification(sink);
}

void CountingTransport::UnregisterDeviceNotification(DeviceNotifyHandle handle) {
  m_inner.UnregisterDeviceNotification(handle);
}

// Relies on the declaration order dir, logPaths, logPath, as each is built from the one before.
// logNames must not be empty, because front() needs an element.
DialogRig::DialogRig(const char* locale, const std::vector<std::string>& logNames)
    : language(locale), logPaths(PathsIn(dir, logNames)), logPath(logPaths.front()) {}

void DialogRig::Start() {
  window.Open(dlg);
  Settle();
}

void DialogRig::Deliver(uint32_t eventCode) {
  window.DeviceEvents().PostDeviceChange(eventCode);
  Settle();
}

// Joining first means that what the worker posted is already queued when Pump runs. Handling it
// may start another worker, hence the loop. Release a held gate before calling this, or Join waits
// on the parked worker.
void DialogRig::Settle() {
  do {
    dlg.m_hUpdateThread.Join();
    window.Pump();
  } while (dlg.m_hUpdateThread.IsRunning());
}

std::string DialogRig::WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) {
  const std::string path = dir.Path(name);
  // The temporary stream closes at the end of this statement, so the bytes are flushed before the
  // path is handed out.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  return path;
}

bool DialogRig::ChooseImage(const std::string& path) {
  // The answer has to be queued before the click that opens the file dialog.
  window.QueueOpenFileAnswer(path);
  return window.ClickUpdateButton();
}

void DialogRig::HoldWorkerInFirstExchange(const std::string& image) {
  // The gate closes before the click; otherwise the worker could run past its first sleep unheld.
  // A failed ASSERT leaves only this function, not the calling test.
  clock.Hold();
  ASSERT_TRUE(ChooseImage(image));
  ASSERT_TRUE(clock.WaitForHeldSleeper()) << "the worker never reached its first pause";
  ASSERT_EQ(state.g_bUpdating.load(), 1);
}

SampleImageSpec ImageWithArea(uint32_t areaBytes) {
  SampleImageSpec spec;
  // The content size counts from the start of the file, so the bytes ahead of updateStart are
  // added; an areaBytes of 0 ends the content exactly there.
  spec.fileContent = VirtualControllerSettings{}.updateStart + areaBytes;
  return spec;
}

WindowCall EnableCall(int controlId, bool enable) {
  // Fields not named in these builders keep their defaults, so an expected call carries just what
  // matters for its kind.
  return {.kind = WindowCall::Kind::kEnableWindow, .control = controlId, .value = enable};
}

WindowCall ShowCall(int controlId, bool show) {
  return {.kind = WindowCall::Kind::kShowWindow, .control = controlId, .value = show};
}

WindowCall TextCall(int controlId, const std::u16string& text) {
  return {.kind = WindowCall::Kind::kSetWindowText, .control = controlId, .text = text};
}

WindowCall MessageBoxCall(const std::u16string& text, MessageBoxButtons buttons,
                          MessageBoxIcon icon) {
  return {.kind = WindowCall::Kind::kMessageBox,
          .text = text,
          .caption = kTitle,
          .buttons = buttons,
          .boxIcon = icon};
}

}  // namespace halvex::testing
