#include "tools/usbredir_controller/usbredir_session.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "controller/flash_file.h"

namespace halvex {

UsbredirSession::UsbredirSession(int fd, uint16_t vendorId, std::string flashOut, Clock& clock)
    : m_vendorId(vendorId),
      m_flashOut(std::move(flashOut)),
      m_clock(clock),
      m_device(fd, [this](const uint8_t* data, size_t length) { TakeOutput(data, length); }) {}

bool UsbredirSession::Plug(const std::string& scenario) {
  const bool unplugged = Unplug();
  m_controller = MakePlayedController(scenario, m_vendorId);
  m_player = std::make_unique<ControllerPlayer>(*m_controller, m_clock);
  m_device.Plug(m_controller->VendorId(), m_controller->ProductId());
  return unplugged;
}

bool UsbredirSession::Unplug() {
  if (!m_controller) return true;
  m_device.Unplug();
  m_player.reset();
  const std::shared_ptr<VirtualController> controller = std::move(m_controller);
  if (m_flashOut.empty() || WriteFlashFile(*controller, m_flashOut)) return true;
  std::fprintf(stderr, "halvex-usbredir-controller: cannot write the flash to %s\n",
               m_flashOut.c_str());
  return false;
}

bool UsbredirSession::TakeScenarioUnplug() {
  const bool unplugged = m_scenarioUnplugged;
  m_scenarioUnplugged = false;
  return unplugged;
}

int UsbredirSession::MsUntilNextAnswer() {
  return m_player ? m_player->MsUntilNextAnswer() : -1;
}

void UsbredirSession::SendDueAnswers() {
  if (!m_player) return;
  m_player->SendDueAnswers([this](const uint8_t* data, size_t length) {
    m_device.SendInput(data, length);
    return true;
  });
}

// The player takes a report as hidraw hands it on, its report id first; the controller
// numbers none.
void UsbredirSession::TakeOutput(const uint8_t* data, size_t length) {
  if (!m_player) return;
  std::vector<uint8_t> report(1 + length, 0);
  std::copy(data, data + length, report.begin() + 1);
  if (m_player->TakeOutputReport(report.data(), report.size())) return;
  // The controller leaves the bus at once, with whatever answers it still held; the flash is
  // written by the Unplug that follows.
  m_scenarioUnplugged = true;
  m_player.reset();
  m_device.Unplug();
}

}  // namespace halvex
