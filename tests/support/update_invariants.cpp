/*
 * Gives tests an independent judgement of a finished update, from the reports the controller
 * received and the flash it holds rather than from what the engine claims. WorstCaseUpdateMs
 * bounds the virtual time by adding up the limits of the waits. FalseSuccess takes the addresses
 * from ComparedBlocks, sets the flash against the image block by block, and then checks coverage,
 * the save-head and the claim about the first two blocks.
 */
#include "tests/support/update_invariants.h"

#include <algorithm>
#include <string>

#include "image/crc16.h"
#include "image/firmware_header.h"
#include "protocol/command_frame.h"
#include "protocol/update_engine.h"

namespace halvex::testing {

namespace {

constexpr uint32_t kBlockSize = CUpdateEngine::kBlockSize;
constexpr uint64_t kReadTimeoutMs = 200;

// Rounds up, so a partial unit counts as a whole one: 20480 bytes in units of 4096 give 5, and
// 20481 give 6. The unit must not be zero.
uint64_t CeilDiv(uint64_t value, uint64_t unit) {
  return (value + unit - 1) / unit;
}

std::vector<uint8_t> FlashBlock(const std::vector<uint8_t>& flash, uint32_t address) {
  // Bytes behind the end of the flash read as 0xFF, the erased state, just as ImageBlock pads the
  // file, so a short last block compares equal on both sides.
  std::vector<uint8_t> block(kBlockSize, 0xFF);
  for (size_t i = 0; i < block.size() && size_t{address} + i < flash.size(); ++i) {
    block[i] = flash[address + i];
  }
  return block;
}

uint16_t Crc(const std::vector<uint8_t>& bytes) {
  return Crc16Modbus(bytes.data(), static_cast<int32_t>(bytes.size()));
}

bool Contains(const std::vector<uint32_t>& values, uint32_t value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

}  // namespace

uint64_t WorstCaseUpdateMs(uint32_t updateStart, uint32_t eraseUnitSize, uint32_t fileContent) {
  // The flash information's pause and read.
  uint64_t ms = 16 + kReadTimeoutMs;
  // With nothing to send, or no erase unit to divide by, only the flash information's 216 ms
  // remain.
  if (fileContent <= updateStart || eraseUnitSize == 0) return ms;
  const uint64_t total = fileContent - updateStart;
  const uint64_t units = CeilDiv(total, eraseUnitSize);
  const uint64_t chunks = CeilDiv(total, CUpdateEngine::kChunkSize);
  // Takes the larger count: 20480 bytes in erase units of 2048 make 10 units but only 5 blocks,
  // and the bound then allows for 10 checksum reads.
  const uint64_t blocks = std::max(units, CeilDiv(total, kBlockSize));
  ms += units * CUpdateEngine::kMaxEraseReads * kReadTimeoutMs;
  // Per chunk: 24 reads behind a 5 ms pause each, and 10 ms after each of 5 attempts.
  ms += chunks * (24 * (5 + kReadTimeoutMs) + CUpdateEngine::kMaxChunkAttempts * 10);
  ms += blocks * (20 + kReadTimeoutMs);
  // The save-head read, then the closing pause and read.
  ms += kReadTimeoutMs + 2000 + kReadTimeoutMs;
  return ms;
}

std::vector<uint8_t> ImageBlock(const std::vector<uint8_t>& image, uint32_t updateStart,
                                uint32_t address) {
  std::vector<uint8_t> block(kBlockSize, 0xFF);
  const size_t from = size_t{kImageHeadLength} + updateStart + address;
  for (size_t i = 0; i < block.size() && from + i < image.size(); ++i) block[i] = image[from + i];
  return block;
}

std::vector<uint32_t> ComparedBlocks(const VirtualController& controller) {
  std::vector<uint32_t> addresses;
  for (const RecordedReport& report : controller.Received()) {
    if (LoadLe16(&report.bytes[2]) == CMD_BLOCK_CRC) {
      // The address is a little-endian value at offset 18 of the report. A block asked for twice
      // appears twice.
      addresses.push_back(LoadLe32(&report.bytes[18]));
    }
  }
  return addresses;
}

std::string FalseSuccess(const VirtualController& controller, const std::vector<uint8_t>& image,
                         uint32_t updateStart, uint32_t fileContent, bool headBlocksVerified) {
  const std::vector<uint32_t> compared = ComparedBlocks(controller);
  for (uint32_t address : compared) {
    const std::vector<uint8_t> held = FlashBlock(controller.Flash(), address);
    const std::vector<uint8_t> wanted = ImageBlock(image, updateStart, address);
    // The update sees only checksums, so differing bytes with equal checksums are not held against
    // it.
    if (held != wanted && Crc(held) != Crc(wanted)) {
      return "the block at " + std::to_string(address) + " was compared but differs";
    }
  }
  const uint64_t total = fileContent - updateStart;
  // Starts at the third block because the first two are judged below. An area of 20480 bytes needs
  // 8192, 12288 and 16384.
  for (uint64_t address = 2 * kBlockSize; address < total; address += kBlockSize) {
    if (!Contains(compared, static_cast<uint32_t>(address))) {
      return "the block at " + std::to_string(address) + " was never compared";
    }
  }
  // Without its save-head the controller has not kept the image, whatever its blocks hold.
  if (controller.CountReceived(CMD_SAVE_HEAD) == 0) return "the save-head never reached it";
  // Both blocks must have been compared to count, and a wrong claim is reported in either
  // direction.
  const bool headCompared = Contains(compared, 0) && Contains(compared, kBlockSize);
  if (headCompared != headBlocksVerified) {
    return headBlocksVerified ? "blocks 0 and 1 are said compared but were not"
                              : "blocks 0 and 1 were compared but are said not to be";
  }
  return {};
}

}  // namespace halvex::testing
