/*
 * Plays a modelled controller against a clock: an output report goes into the model, which queues
 * answers stamped with the time they become ready, and the queue is emptied as those times pass. A
 * caller waits for at most MsUntilNextAnswer, hands over any new report, calls SendDueAnswers and
 * starts again. The queue has no lock, so these calls belong on one thread.
 */
#include "tools/uhid_controller/controller_player.h"

#include <algorithm>
#include <climits>

#include "controller/virtual_scenarios.h"
#include "platform/clock.h"

namespace halvex {
namespace {

// The earliest answer, the first one queued among equals: the one the virtual bus reads next.
template <typename Outbox>
auto Earliest(Outbox& outbox) {
  return std::min_element(outbox.begin(), outbox.end(),
                          [](const auto& a, const auto& b) { return a.readyAtMs < b.readyAtMs; });
}

}  // namespace

std::shared_ptr<VirtualController> MakePlayedController(const std::string& scenarioName,
                                                        uint16_t vendorId) {
  // Copied, so that the two overrides below stay out of the scenario that was looked up. The name
  // has to be a known one.
  VirtualScenario scenario = *FindVirtualScenario(scenarioName);
  scenario.settings.vendorId = vendorId;
  scenario.settings.recordReports = false;
  return MakeVirtualController(scenario);
}

ControllerPlayer::ControllerPlayer(VirtualHidDevice& device, Clock& clock)
    : m_device(device), m_clock(clock) {}

bool ControllerPlayer::TakeOutputReport(const uint8_t* report, size_t length) {
  m_device.OnOutputReport(report, length, m_clock.NowMs(), m_outbox);
  return !m_device.WantsUnplug();
}

int ControllerPlayer::MsUntilNextAnswer() {
  const auto next = Earliest(m_outbox);
  if (next == m_outbox.end()) return -1;
  const uint64_t now = m_clock.NowMs();
  if (next->readyAtMs <= now) return 0;
  // An answer ready at 1250 with the clock at 1000 gives 250. The cap keeps a distant time from
  // turning negative in the cast, which would read as "none waits".
  return static_cast<int>(std::min<uint64_t>(next->readyAtMs - now, INT_MAX));
}

bool ControllerPlayer::SendDueAnswers(const SendInput& send) {
  for (;;) {
    const auto next = Earliest(m_outbox);
    // The clock is read again on each pass, so an answer that falls due during a send still goes
    // out in this call.
    if (next == m_outbox.end() || next->readyAtMs > m_clock.NowMs()) return true;
    // Copied out because erasing invalidates the iterator. The answer leaves the queue before the
    // send, so a failed send does not put it back.
    const VirtualHidDevice::PendingAnswer answer = *next;
    m_outbox.erase(next);
    if (!send(answer.report.data() + 1, answer.report.size() - 1)) return false;
  }
}

}  // namespace halvex
