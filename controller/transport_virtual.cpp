/*
 * Plays a HID bus in memory: devices sit in slots, and each slot queues the answers its device has
 * produced and no reader has taken yet. WriteReport hands a report to the device, which may queue
 * answers stamped with a time; ReadReport takes the earliest one and sleeps on the clock until it
 * is due. One mutex guards slots and handles, another the sinks. The first is released before
 * sleeping and before sinks are told, so a slow read or a curious sink does not block the bus.
 */
#include <algorithm>
#include <cstring>

#include "controller/virtual_controller.h"
#include "platform/clock.h"

namespace halvex {
namespace {

// A template so that the const IsPlugged and the non-const FindSlot share one search and each gets
// its own kind of iterator.
template <typename Slots>
auto FindByPath(Slots& slots, const std::string& path) {
  return std::find_if(slots.begin(), slots.end(),
                      [&](const auto& slot) { return slot.device->Path() == path; });
}

}  // namespace

VirtualHidTransport::VirtualHidTransport(Clock& clock) : m_clock(clock) {}

void VirtualHidTransport::Plug(std::shared_ptr<VirtualHidDevice> device) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Handles find their device by path, so paths must stay unique; a duplicate uses up no plug
    // number and sends no arrival event.
    if (FindSlot(device->Path()) != nullptr) return;
    m_slots.push_back({std::move(device), ++m_plugCount, {}});
  }
  Notify(kDbtDeviceArrival);
}

void VirtualHidTransport::Unplug(const std::string& path) {
  bool removed = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    removed = RemoveSlot(path);
  }
  if (removed) Notify(kDbtDeviceRemoveComplete);
}

bool VirtualHidTransport::IsPlugged(const std::string& path) const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return FindByPath(m_slots, path) != m_slots.end();
}

bool VirtualHidTransport::Enumerate(std::vector<HidInterfaceInfo>& interfaces) {
  std::lock_guard<std::mutex> lock(m_mutex);
  interfaces.clear();
  // Devices that cannot be opened are listed too; it is Open that refuses them.
  for (const Slot& slot : m_slots) {
    interfaces.push_back({slot.device->Path(), slot.device->VendorId(), slot.device->ProductId()});
  }
  return true;
}

HidHandle VirtualHidTransport::Open(const std::string& path, HidAccess access) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const Slot* slot = FindSlot(path);
  if (slot == nullptr || !slot->device->Openable()) return kInvalidHidHandle;
  const HidHandle handle = m_nextHandle++;
  // Keeps path and plug number instead of a pointer, because the slots move in memory when the
  // vector grows or loses an element.
  m_handles[handle] = {path, slot->plugNumber, access};
  return handle;
}

void VirtualHidTransport::Close(HidHandle handle) {
  std::lock_guard<std::mutex> lock(m_mutex);
  // Unplugging leaves handles in the map, so a handle to a departed device still counts as open
  // until it is closed here.
  m_handles.erase(handle);
}

bool VirtualHidTransport::GetAttributes(HidHandle handle, uint16_t& vendorId, uint16_t& productId) {
  std::lock_guard<std::mutex> lock(m_mutex);
  const Slot* slot = LiveSlot(handle, false, false);
  if (slot == nullptr) return false;
  vendorId = slot->device->VendorId();
  productId = slot->device->ProductId();
  return true;
}

ReadResult VirtualHidTransport::ReadReport(HidHandle handle, uint8_t (&report)[kReportSize],
                                           uint32_t timeoutMs) {
  VirtualHidDevice::PendingAnswer answer;
  bool arrives = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    Slot* slot = LiveSlot(handle, true, false);
    if (slot == nullptr) return ReadResult::kWaitFailed;
    // The outbox is in sending order, and a delayed answer may stand before a quicker one. Among
    // equal times min_element picks the first, so answers due together are read in the order sent.
    auto earliest =
        std::min_element(slot->outbox.begin(), slot->outbox.end(),
                         [](const auto& a, const auto& b) { return a.readyAtMs < b.readyAtMs; });
    // The deadline is inclusive: at time 100 with a time-out of 50, an answer due at 150 is taken,
    // while one due at 151 stays queued for a later read.
    if (earliest != slot->outbox.end() && earliest->readyAtMs <= m_clock.NowMs() + timeoutMs) {
      answer = *earliest;
      slot->outbox.erase(earliest);
      arrives = true;
    }
  }
  if (!arrives) {
    m_clock.Sleep(timeoutMs);
    return ReadResult::kTimedOut;
  }
  m_clock.SleepUntil(answer.readyAtMs);
  std::memcpy(report, answer.report.data(), kReportSize);
  return ReadResult::kReport;
}

bool VirtualHidTransport::WriteReport(HidHandle handle, const uint8_t* report, size_t length) {
  bool left = false;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    Slot* slot = LiveSlot(handle, false, true);
    if (slot == nullptr) return false;
    // Keeps the device alive through RemoveSlot, which destroys the slot and its reference; `slot`
    // must not be used after that.
    std::shared_ptr<VirtualHidDevice> device = slot->device;
    device->OnOutputReport(report, length, m_clock.NowMs(), slot->outbox);
    left = device->WantsUnplug() && RemoveSlot(device->Path());
  }
  // A device that leaves instead of taking the report fails the write, as a pulled cable does.
  if (left) Notify(kDbtDeviceRemoveComplete);
  return !left;
}

DeviceNotifyHandle VirtualHidTransport::RegisterDeviceNotification(DeviceChangeSink& sink) {
  std::lock_guard<std::mutex> lock(m_notifyMutex);
  // Counted before the failure check, so refused registrations are included.
  ++m_registrationCount;
  if (m_registrationFails) return nullptr;
  // Ids start at 1, so a handle made from one differs from the null that reports failure.
  const uintptr_t id = m_nextSink++;
  m_sinks[id] = &sink;
  return reinterpret_cast<DeviceNotifyHandle>(id);
}

void VirtualHidTransport::UnregisterDeviceNotification(DeviceNotifyHandle handle) {
  std::lock_guard<std::mutex> lock(m_notifyMutex);
  m_sinks.erase(reinterpret_cast<uintptr_t>(handle));
}

size_t VirtualHidTransport::OpenHandleCount() const {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_handles.size();
}

uint32_t VirtualHidTransport::RegistrationCount() const {
  std::lock_guard<std::mutex> lock(m_notifyMutex);
  return m_registrationCount;
}

void VirtualHidTransport::SetRegistrationFails(bool fails) {
  std::lock_guard<std::mutex> lock(m_notifyMutex);
  m_registrationFails = fails;
}

// The caller must hold m_mutex, and the pointer is good only until the slots change. With both
// flags false, a handle of any access will do.
VirtualHidTransport::Slot* VirtualHidTransport::LiveSlot(HidHandle handle, bool forRead,
                                                         bool forWrite) {
  const auto open = m_handles.find(handle);
  if (open == m_handles.end()) return nullptr;
  const HidAccess access = open->second.access;
  if (forRead && access == HidAccess::kWrite) return nullptr;
  if (forWrite && access == HidAccess::kRead) return nullptr;
  Slot* slot = FindSlot(open->second.path);
  // A handle opened on plug 1 finds the path again after a replug as plug 2, but the numbers
  // differ and it stays dead.
  if (slot == nullptr || slot->plugNumber != open->second.plugNumber) return nullptr;
  return slot;
}

VirtualHidTransport::Slot* VirtualHidTransport::FindSlot(const std::string& path) {
  const auto slot = FindByPath(m_slots, path);
  return slot == m_slots.end() ? nullptr : &*slot;
}

bool VirtualHidTransport::RemoveSlot(const std::string& path) {
  const auto slot = FindByPath(m_slots, path);
  if (slot == m_slots.end()) return false;
  // Unread answers go with the slot, so a replugged device starts with an empty outbox.
  m_slots.erase(slot);
  return true;
}

// Delivered outside the bus lock, so that a sink may look at the bus while it hears of it.
void VirtualHidTransport::Notify(uint32_t eventCode) {
  std::lock_guard<std::mutex> lock(m_notifyMutex);
  for (const auto& [id, sink] : m_sinks) sink->PostDeviceChange(eventCode);
}

}  // namespace halvex
