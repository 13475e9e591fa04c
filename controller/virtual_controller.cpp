/*
 * Plays a controller in update mode. Each report is brought to a fixed size, recorded if wanted,
 * checked for the frame marker, parsed and counted; then the request is carried out on the flash
 * in memory and its answer queued with the time it becomes readable. Faults step in at set points
 * along this path: before execution, during a checksum query, or while the answer is built. They
 * are matched against counters that already include the present frame, so counting has to come
 * before the first match.
 */
#include "controller/virtual_controller.h"

#include <algorithm>
#include <cstring>

#include "image/crc16.h"
#include "protocol/command_frame.h"

namespace halvex {
namespace {

// A request frame sits behind the report id; an answer behind the report id and a zero byte.
constexpr size_t kRequestFrameAt = 1;
constexpr size_t kAnswerFrameAt = 2;
// The unit in which a kCorruptBlock fault numbers its blocks; it does not follow the eraseUnitSize
// setting.
constexpr size_t kBlockSize = 0x1000;

// Pads a short report with zeros and cuts a long one, so the parser can read header fields at
// fixed offsets whatever length was written.
std::vector<uint8_t> ToRecordBytes(const uint8_t* report, size_t length) {
  std::vector<uint8_t> bytes(kReportSize, 0);
  std::memcpy(bytes.data(), report, std::min(length, kReportSize));
  return bytes;
}

// The answer names the command answered in cmd_params and leaves cmd 0.
FrameBytes AnswerFrame(uint16_t answered, const std::vector<uint8_t>& payload, uint32_t size,
                       uint32_t offset) {
  return BuildFrame(FrameKind::kCrc, payload.empty() ? nullptr : payload.data(),
                    static_cast<uint32_t>(payload.size()), offset, size, 0, answered)
      .bytes;
}

}  // namespace

VirtualHidDevice::VirtualHidDevice(std::string path, uint16_t vendorId, uint16_t productId)
    : m_path(std::move(path)), m_vendorId(vendorId), m_productId(productId) {}

void VirtualHidDevice::OnOutputReport(const uint8_t*, size_t, uint64_t,
                                      std::deque<PendingAnswer>&) {}

VirtualController::VirtualController(const VirtualControllerSettings& settings, std::string path)
    : VirtualHidDevice(std::move(path), settings.vendorId, settings.productId),
      m_settings(settings),
      m_flash(settings.flashSize, 0xFF) {}

void VirtualController::AddFault(const VirtualFault& fault) {
  m_faults.push_back({fault});
}

uint32_t VirtualController::CountReceived(uint16_t command) const {
  return m_commandCounts[command];
}

bool VirtualController::WantsUnplug() {
  const bool wants = m_unplugRequested;
  // Asking clears the wish; otherwise a controller plugged in again would leave at its next
  // report.
  m_unplugRequested = false;
  return wants;
}

bool VirtualController::Matches(const VirtualFault& fault, uint16_t cmd) const {
  if (fault.command != 0 && fault.command != cmd) return false;
  const uint32_t occurrence = fault.command == 0 ? m_framesReceived : m_commandCounts[cmd];
  // Must come before the subtraction below, which would wrap for an earlier occurrence. With first
  // 3 and count 2, occurrences 3 and 4 match (differences 0 and 1) and 5 does not.
  if (occurrence < fault.first) return false;
  return fault.count == 0 || occurrence - fault.first < fault.count;
}

bool VirtualController::HasFault(VirtualFault::Kind kind, uint16_t cmd) const {
  return std::any_of(m_faults.begin(), m_faults.end(), [&](const ArmedFault& armed) {
    return armed.fault.kind == kind && Matches(armed.fault, cmd);
  });
}

void VirtualController::OnOutputReport(const uint8_t* report, size_t length, uint64_t nowMs,
                                       std::deque<PendingAnswer>& outbox) {
  std::vector<uint8_t> bytes = ToRecordBytes(report, length);
  // Recorded before the marker check, so a report without a frame is kept here but never counted
  // as one.
  if (m_settings.recordReports) m_received.push_back({nowMs, bytes});
  const uint8_t* received = bytes.data() + kRequestFrameAt;
  if (received[0] != FRAME_MARKER) return;

  Request request;
  request.cmd = LoadLe16(received + 1);
  // The length field comes from the host; the cap keeps Program from reading beyond the payload.
  request.dataLen = std::min<uint16_t>(LoadLe16(received + 5), kMaxPayload);
  request.size = LoadLe32(received + 9);
  request.offset = LoadLe32(received + 13);
  request.data = received + kFrameHeadSize;
  ++m_commandCounts[request.cmd];
  ++m_framesReceived;

  // Returns before Execute, so the flash stays as it was and no answer is queued. The transport
  // picks up the flag through WantsUnplug right after this call.
  if (HasFault(VirtualFault::Kind::kUnplug, request.cmd)) {
    m_unplugRequested = true;
    return;
  }
  std::vector<uint8_t> payload;
  if (!Execute(request, payload)) return;

  // An erase takes eraseTimeMs in place of the usual latency, not on top of it.
  const uint64_t onTimeMs =
      nowMs + (request.cmd == CMD_ERASE ? m_settings.eraseTimeMs : m_settings.answerLatencyMs);
  // Queued ahead of the true answer, so a reader gets the stale one first even when both are due
  // at the same time.
  for (const ArmedFault& armed : m_faults) {
    if (armed.fault.kind == VirtualFault::Kind::kStaleFirst && Matches(armed.fault, request.cmd)) {
      Send(AnswerFrame(static_cast<uint16_t>(armed.fault.value), {}, 0, 0), onTimeMs, outbox);
    }
  }
  // Delays add up: a latency of 5 with two matching kLate faults of 100 and 50 gives an answer 155
  // ms after the request.
  uint64_t readyAtMs = onTimeMs;
  for (const ArmedFault& armed : m_faults) {
    if (armed.fault.kind == VirtualFault::Kind::kLate && Matches(armed.fault, request.cmd)) {
      readyAtMs += armed.fault.value;
    }
  }
  // Checked after the stale answers went out, so a silenced command can still draw one of those.
  if (HasFault(VirtualFault::Kind::kSilent, request.cmd)) return;
  FrameBytes frame = AnswerFrame(request.cmd, payload, request.size, request.offset);
  Garble(frame, request.cmd);
  Send(frame, readyAtMs, outbox);
}

bool VirtualController::Execute(const Request& request, std::vector<uint8_t>& payload) {
  switch (request.cmd) {
    case CMD_QUERY_TYPE:
      payload.resize(2);
      StoreLe16(payload.data(), m_settings.deviceType);
      return true;
    case CMD_FLASH_INFO:
      payload.assign(16, 0);
      StoreLe32(payload.data(), m_settings.updateStart);
      StoreLe32(payload.data() + 12, m_settings.eraseUnitSize);
      return true;
    case CMD_ERASE:
      // Flash that the controller does not have cannot be erased: it does not answer, as it
      // does not answer any request it cannot carry out.
      if (!WithinFlash(request.offset, request.size)) return false;
      Erase(request.offset, request.size);
      return true;
    case CMD_WRITE_DATA:
      // A chunk that begins behind the end of the flash cannot be stored. One that begins
      // inside it keeps the bytes that fit: the host's last chunk may carry bytes from behind
      // the image's body, which lie behind the update area.
      if (request.offset >= m_flash.size()) return false;
      Program(request.offset, request.data, request.dataLen);
      return true;
    case CMD_BLOCK_CRC: {
      const uint32_t address = LoadLe32(request.data);
      const uint32_t blockLength = LoadLe32(request.data + 4);
      // Has to precede BlockCrc, so that the checksum is taken over the flipped byte.
      CorruptQueriedBlocks(address, blockLength);
      return BlockCrc(address, blockLength, payload);
    }
    case CMD_SAVE_HEAD:
      return true;
    case CMD_END_UPDATE:
      m_endUpdateReceived = true;
      return true;
    default:
      return false;
  }
}

bool VirtualController::WithinFlash(uint32_t offset, uint32_t size) const {
  // Summed in 64 bits: offset 0xFFFFF000 plus size 0x2000 would wrap to 0x1000 in 32 bits and pass
  // as inside.
  return uint64_t{offset} + size <= m_flash.size();
}

void VirtualController::Erase(uint32_t offset, uint32_t size) {
  // Does no bounds check of its own; Execute calls it only after WithinFlash has agreed.
  std::fill(m_flash.begin() + offset, m_flash.begin() + offset + size, 0xFF);
}

// NOR flash: programming can only clear bits, so data written over unerased flash comes out
// mangled, as it would on the real part.
void VirtualController::Program(uint32_t offset, const uint8_t* data, size_t length) {
  for (size_t i = 0; i < length && size_t{offset} + i < m_flash.size(); ++i) {
    // 0xF0 written over an erased 0xFF gives 0xF0, but over an old 0x0F it gives 0x00.
    m_flash[offset + i] &= data[i];
  }
}

bool VirtualController::BlockCrc(uint32_t address, uint32_t length, std::vector<uint8_t>& payload) {
  // A length beyond the whole flash is a garbled request, not worth gigabytes of checksum.
  if (length > m_flash.size()) return false;
  std::vector<uint8_t> block(length, 0xFF);
  // Bytes behind the end of the flash count as erased. With 0x200000 bytes of flash, a query of
  // 0x2000 at 0x1FF000 copies 0x1000 and leaves the rest 0xFF. The test also keeps the subtraction
  // from wrapping.
  if (address < m_flash.size()) {
    const size_t held = std::min<size_t>(length, m_flash.size() - address);
    std::copy_n(m_flash.begin() + address, held, block.begin());
  }
  payload.resize(2);
  StoreLe16(payload.data(), Crc16Modbus(block.data(), static_cast<int32_t>(length)));
  return true;
}

void VirtualController::CorruptQueriedBlocks(uint32_t address, uint32_t length) {
  for (ArmedFault& armed : m_faults) {
    if (armed.spent || armed.fault.kind != VirtualFault::Kind::kCorruptBlock) continue;
    if (!Matches(armed.fault, CMD_BLOCK_CRC)) continue;
    const uint64_t victim = uint64_t{armed.fault.value} * kBlockSize;
    // The victim is the first byte of its block: for value 2 that is 0x2000, which a query of
    // 0x1000 bytes at 0x1000 just misses. A miss leaves the fault unspent, ready for a later
    // query.
    if (victim < address || victim >= uint64_t{address} + length) continue;
    if (victim >= m_flash.size()) continue;
    m_flash[victim] ^= 0xFF;
    armed.spent = true;
  }
}

// Edits the finished frame in place, in the order the faults were added, so the later of two
// faults on the same field wins.
void VirtualController::Garble(FrameBytes& frame, uint16_t cmd) const {
  for (const ArmedFault& armed : m_faults) {
    if (!Matches(armed.fault, cmd)) continue;
    const auto value = static_cast<uint16_t>(armed.fault.value);
    switch (armed.fault.kind) {
      case VirtualFault::Kind::kWrongCommand:
        StoreLe16(frame.data() + 3, value);
        break;
      case VirtualFault::Kind::kWrongLead:
        // Only the low byte of the value fits here: 0x1234 becomes 0x34.
        frame[0] = static_cast<uint8_t>(value);
        break;
      case VirtualFault::Kind::kWrongCmdField:
        StoreLe16(frame.data() + 1, value);
        break;
      default:
        break;
    }
  }
}

void VirtualController::Send(const FrameBytes& frame, uint64_t readyAtMs,
                             std::deque<PendingAnswer>& outbox) {
  PendingAnswer answer;
  answer.readyAtMs = readyAtMs;
  // The first two report bytes stay zero, which leaves room for 63 bytes of the frame in a report
  // of 65.
  std::copy_n(frame.begin(), kReportSize - kAnswerFrameAt, answer.report.begin() + kAnswerFrameAt);
  outbox.push_back(answer);
  // Recorded when queued, under the time it becomes readable, whether or not a host ever reads it.
  if (m_settings.recordReports) {
    m_sent.push_back({readyAtMs, {answer.report.begin(), answer.report.end()}});
  }
}

}  // namespace halvex
