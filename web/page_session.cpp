#include "web/page_session.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <vector>

#include "app/texts.h"
#include "app/update_result.h"
#include "controller/virtual_scenarios.h"
#include "hid/controller_id.h"
#include "hid/device_change.h"
#include "hid/transport_web.h"
#include "platform/clock.h"

namespace halvex {

PageSession::PageSession() : PageSession(std::make_unique<WebHidTransport>()) {}

PageSession::PageSession(std::unique_ptr<HidTransport> transport)
    : m_transport(std::move(transport)),
      m_hid(*m_transport),
      m_engine(m_hid, m_state, SystemClock(), m_view) {
  m_hid.m_hNotifyWnd = this;
}

std::unique_ptr<PageSession> PageSession::WithVirtualController(std::string_view scenario) {
  const VirtualScenario* found = FindVirtualScenario(scenario);
  if (found == nullptr) return nullptr;
  // Answering in real time, as the command line's --device virtual:SCENARIO plays it.
  auto bus = std::make_unique<VirtualHidTransport>(SystemClock());
  bus->Plug(MakeVirtualController(*found));
  return std::unique_ptr<PageSession>(new PageSession(std::move(bus)));
}

PageSession::Connection PageSession::Connect() {
  if (Updating()) return m_connection;
  // The controller that the last update left stays without the button while it is there.
  if (m_connection == Connection::kAwaitingReplug && m_hid.CheckDevice()) return m_connection;
  m_view.EnableUpdate(false);
  m_connection = Connection::kNone;
  if (!m_hid.CheckDevice()) {
    if (ControllerListed()) m_connection = Connection::kNotOpenable;
    return m_connection;
  }
  // The search opened it: connected. The probe follows in its two halves, so that the page
  // says when the type is asked; a channel that does not open is a silent controller, as in
  // the probe whole.
  m_view.ControllerConnected();
  ProbeResult probe;
  if (m_session.OpenChannel()) {
    m_view.ControllerFound();
    probe = m_session.AskType();
  }
  if (ProbeFailure(probe)) {
    m_view.ReportFailure([&] { return *ProbeFailure(probe); });
    m_connection = Connection::kUnsupported;
    return m_connection;
  }
  m_connection = Connection::kReady;
  m_view.EnableUpdate(true);
  return m_connection;
}

int PageSession::Update(ChosenImage& image, const std::string& logPath, ReadPace pace) {
  if (Updating() || m_connection != Connection::kReady) return -1;
  m_state.g_bUpdating.store(1);
  m_view.EnableUpdate(false);
  m_engine.SetReadPace(pace);
  m_image.Use(image.Open(), image.Name());
  const bool ran = !m_session.Launch({logPath}, std::u16string());
  // Worded again in each language for the page: the end's words from the same outcome and
  // the same answer about the controller's presence, which is asked once.
  std::function<std::optional<Failure>()> failure = [&] {
    return m_session.LaunchRefusal(std::u16string());
  };
  UpdateOutcome outcome;
  std::optional<bool> present;
  if (ran) {
    outcome = m_session.Run();
    failure = [&] {
      return FinishedUpdateFailure(outcome, m_engine.m_header, [&] {
        if (!present) present = m_hid.CheckDevice();
        return *present;
      });
    };
  }
  const std::optional<Failure> told = failure();
  m_state.g_fileLog.Close();
  m_state.g_fileImage.Close();
  m_state.g_bUpdating.store(0);
  if (told) {
    m_view.ReportFailure([&] { return *failure(); });
  } else {
    m_view.ReportSuccess();
  }
  // A refused launch leaves the controller as ready as it was, and the update's own refusals
  // give the button back; any other end takes it away until the controller is plugged in
  // anew: it leaves update mode at the end of an update, or is in doubt after a failure.
  if (!ran) m_view.EnableUpdate(true);
  m_connection = m_view.UpdateEnabled() ? Connection::kReady : Connection::kAwaitingReplug;
  return ToInt(told ? told->code : ExitCode::kSuccess);
}

bool PageSession::ControllerListed() {
  std::vector<HidInterfaceInfo> interfaces;
  if (!m_transport->Enumerate(interfaces)) return false;
  return std::any_of(interfaces.begin(), interfaces.end(), [](const HidInterfaceInfo& info) {
    return info.vendorId == CONTROLLER_VID && info.productId == kControllerPid;
  });
}

void PageSession::PostDeviceChange(uint32_t eventCode) {
  if ((eventCode & 0xFFFF) == kDbtDeviceArrival && m_connection == Connection::kAwaitingReplug) {
    m_connection = Connection::kNone;
  }
  // The page looks again once the event has been handled: the search suspends, which an
  // event's handler must not do.
  m_view.DeviceChanged();
}

}  // namespace halvex
