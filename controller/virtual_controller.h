#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hid/controller_id.h"
#include "hid/hid_transport.h"
#include "protocol/command_frame.h"

namespace halvex {

class Clock;

// A report as it crossed the virtual cable, 65 bytes with the report id first.
struct RecordedReport {
  uint64_t timeMs = 0;
  std::vector<uint8_t> bytes;
};

// A HID interface of the virtual bus. The base class is a device that never answers (a
// mouse, a keyboard, another maker's pad); the controller derives from it.
class VirtualHidDevice {
 public:
  VirtualHidDevice(std::string path, uint16_t vendorId, uint16_t productId);
  virtual ~VirtualHidDevice() = default;

  const std::string& Path() const { return m_path; }
  uint16_t VendorId() const { return m_vendorId; }
  uint16_t ProductId() const { return m_productId; }

  // An interface that the system lists but does not let this user open (permissions, or
  // held exclusively by the system).
  bool Openable() const { return m_openable; }
  void SetOpenable(bool openable) { m_openable = openable; }

  // Called by the transport, under its lock, for every output report written to the device:
  // 65 bytes, report id first. Answers go to `outbox` with the time they become readable.
  struct PendingAnswer {
    uint64_t readyAtMs = 0;
    std::array<uint8_t, kReportSize> report{};
  };
  virtual void OnOutputReport(const uint8_t* report, size_t length, uint64_t nowMs,
                              std::deque<PendingAnswer>& outbox);
  // True when the device wants to leave the bus after the report just handled.
  virtual bool WantsUnplug() { return false; }

 private:
  std::string m_path;
  uint16_t m_vendorId;
  uint16_t m_productId;
  bool m_openable = true;
};

struct VirtualControllerSettings {
  uint16_t vendorId = CONTROLLER_VID;
  uint16_t productId = kControllerPid;
  uint16_t deviceType = 0x201E;
  uint32_t updateStart = 0x2000;    // body offset where the rewritable area begins
  uint32_t eraseUnitSize = 0x1000;  // bytes of one erase unit
  uint32_t flashSize = 0x200000;    // bytes of flash from the start of the update area
  uint32_t eraseTimeMs = 0;         // how long an erase takes before its answer (the host
                                    // erases one unit per request)
  uint32_t answerLatencyMs = 0;     // how long every other answer takes
  bool recordReports = true;        // keep every report for Received() and Sent(); off, a long
                                    // run uses no memory that grows with the image
};

// A misbehaviour, applied to requests of one command (0: any command) from its `first`-th
// occurrence (1-based, counting every frame of that command the controller received, resends
// included; with command 0, every frame of any command) for `count` occurrences (0: for ever).
// A silenced command is still carried out: only its answer is lost, as on a noisy cable.
struct VirtualFault {
  enum class Kind {
    kSilent,         // no answer
    kLate,           // the answer comes `value` ms late
    kWrongCommand,   // the answer names command `value` as the one answered
    kWrongLead,      // the answer's first two data bytes are 00 `value` instead of 00 05
    kStaleFirst,     // an answer to command `value` is sent before the true answer, when the
                     // true one would come without a kLate fault
    kWrongCmdField,  // the answer's cmd field holds `value` instead of 0
    kCorruptBlock,   // a byte of flash block `value` is flipped before its checksum is taken,
                     // once, by a matching CMD_BLOCK_CRC request whose range covers the block
    kUnplug,         // the controller leaves the bus instead of handling the request, whose
                     // write then fails
  };
  Kind kind = Kind::kSilent;
  uint16_t command = 0;
  uint32_t first = 1;
  uint32_t count = 1;
  uint32_t value = 0;
};

// The controller in update mode, played in software: it answers every command as the real
// one does, keeps the flash of its update area (erased bytes are 0xFF, programming only
// clears bits), and records every report that it received and sent. It has `flashSize`
// bytes and no more: an erase that reaches beyond them, and a write that begins beyond them,
// are neither carried out nor answered.
class VirtualController final : public VirtualHidDevice {
 public:
  explicit VirtualController(const VirtualControllerSettings& settings = {},
                             std::string path = "virtual:controller");

  void AddFault(const VirtualFault& fault);

  const VirtualControllerSettings& Settings() const { return m_settings; }
  // Flash of the update area, from its address 0, erased (0xFF) at first. Safe to read once
  // the update has ended.
  const std::vector<uint8_t>& Flash() const { return m_flash; }
  std::vector<uint8_t>& MutableFlash() { return m_flash; }

  const std::vector<RecordedReport>& Received() const { return m_received; }
  const std::vector<RecordedReport>& Sent() const { return m_sent; }
  // How many frames of a command the controller received.
  uint32_t CountReceived(uint16_t command) const;
  bool EndUpdateReceived() const { return m_endUpdateReceived; }

  void OnOutputReport(const uint8_t* report, size_t length, uint64_t nowMs,
                      std::deque<PendingAnswer>& outbox) override;
  bool WantsUnplug() override;

 private:
  struct ArmedFault {
    VirtualFault fault;
    bool spent = false;  // a corrupted block is corrupted once, not flipped back
  };
  struct Request {
    uint16_t cmd = 0;
    uint32_t size = 0;
    uint32_t offset = 0;
    uint16_t dataLen = 0;
    const uint8_t* data = nullptr;  // the frame's payload
  };

  bool Matches(const VirtualFault& fault, uint16_t cmd) const;
  bool HasFault(VirtualFault::Kind kind, uint16_t cmd) const;
  // The payload of the answer, or false when the command draws none.
  bool Execute(const Request& request, std::vector<uint8_t>& payload);
  bool WithinFlash(uint32_t offset, uint32_t size) const;
  void Erase(uint32_t offset, uint32_t size);
  void Program(uint32_t offset, const uint8_t* data, size_t length);
  bool BlockCrc(uint32_t address, uint32_t length, std::vector<uint8_t>& payload);
  void CorruptQueriedBlocks(uint32_t address, uint32_t length);
  void Garble(FrameBytes& frame, uint16_t cmd) const;
  void Send(const FrameBytes& frame, uint64_t readyAtMs, std::deque<PendingAnswer>& outbox);

  VirtualControllerSettings m_settings;
  std::vector<ArmedFault> m_faults;
  std::vector<uint8_t> m_flash;
  std::vector<RecordedReport> m_received;
  std::vector<RecordedReport> m_sent;
  std::array<uint32_t, 0x10000> m_commandCounts{};
  uint32_t m_framesReceived = 0;
  bool m_endUpdateReceived = false;
  bool m_unplugRequested = false;
};

// The HID bus of the virtual controller: the built-in stand-in for an operating system's HID
// stack. Devices are plugged in and out at run time; device-change sinks hear about it.
// Read time-outs and answer delays pass on the clock given, so tests run in virtual time and
// the demo in real time.
class VirtualHidTransport final : public HidTransport {
 public:
  explicit VirtualHidTransport(Clock& clock);

  // Puts a device on the bus (again); the flash and records of a controller survive. A path
  // that is on the bus already stays as it is.
  void Plug(std::shared_ptr<VirtualHidDevice> device);
  void Unplug(const std::string& path);
  bool IsPlugged(const std::string& path) const;

  bool Enumerate(std::vector<HidInterfaceInfo>& interfaces) override;
  HidHandle Open(const std::string& path, HidAccess access) override;
  void Close(HidHandle handle) override;
  bool GetAttributes(HidHandle handle, uint16_t& vendorId, uint16_t& productId) override;
  ReadResult ReadReport(HidHandle handle, uint8_t (&report)[kReportSize],
                        uint32_t timeoutMs) override;
  bool WriteReport(HidHandle handle, const uint8_t* report, size_t length) override;
  DeviceNotifyHandle RegisterDeviceNotification(DeviceChangeSink& sink) override;
  void UnregisterDeviceNotification(DeviceNotifyHandle handle) override;

  // Handles open now; discovery must leave none behind.
  size_t OpenHandleCount() const;
  // Calls of RegisterDeviceNotification so far.
  uint32_t RegistrationCount() const;
  // Fail every registration from now on, as a system without notifications would.
  void SetRegistrationFails(bool fails);

 private:
  struct Slot {
    std::shared_ptr<VirtualHidDevice> device;
    uint64_t plugNumber = 0;  // handles opened on an earlier plug stay dead
    std::deque<VirtualHidDevice::PendingAnswer> outbox;
  };
  struct OpenHandle {
    std::string path;
    uint64_t plugNumber = 0;
    HidAccess access = HidAccess::kReadWrite;
  };

  // The slot that an open handle still reaches, or null once its device has left.
  Slot* LiveSlot(HidHandle handle, bool forRead, bool forWrite);
  Slot* FindSlot(const std::string& path);
  // Takes the device off the bus; the caller tells the sinks once the lock is released.
  bool RemoveSlot(const std::string& path);
  void Notify(uint32_t eventCode);

  Clock& m_clock;
  mutable std::mutex m_mutex;  // the bus: slots and handles
  std::vector<Slot> m_slots;   // plug order
  std::map<HidHandle, OpenHandle> m_handles;
  HidHandle m_nextHandle = 1;
  uint64_t m_plugCount = 0;

  // Held while events are delivered, so that a sink is never called after it unregistered;
  // a sink therefore must not (un)register from within PostDeviceChange.
  mutable std::mutex m_notifyMutex;
  std::map<uintptr_t, DeviceChangeSink*> m_sinks;
  uintptr_t m_nextSink = 1;
  uint32_t m_registrationCount = 0;
  bool m_registrationFails = false;
};

}  // namespace halvex
