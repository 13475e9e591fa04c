#include <algorithm>
#include <cstring>

#include "image/crc16.h"
#include "protocol/command_frame.h"
#include "protocol/log_lines.h"
#include "protocol/update_engine.h"

namespace halvex {

namespace {

constexpr uint32_t kFlashInfoPauseMs = 16;
constexpr uint32_t kBlockCrcPauseMs = 20;

UpdateOutcome Exit(UpdateExit exit) {
  UpdateOutcome outcome;
  outcome.exit = exit;
  return outcome;
}

// Progress in percent of the update area. Kept in 64 bits: an area above 42 MiB would
// overflow a 32-bit product.
uint32_t Percent(uint32_t bytes, uint32_t total) {
  return static_cast<uint32_t>(uint64_t{bytes} * 100 / total);
}

}  // namespace

size_t CUpdateEngine::ReadImage(uint64_t fileOffset, uint8_t* buffer, size_t length) {
  if (!m_state.g_fileImage.Seek(fileOffset)) return 0;
  return m_state.g_fileImage.Read(buffer, length);
}

bool CUpdateEngine::VerifyBlock(uint32_t block, uint32_t pauseMs, UpdateOutcome& outcome) {
  uint8_t query[12] = {};
  StoreLe32(query, block * kBlockSize);
  StoreLe32(query + 4, kBlockSize);
  uint8_t crc[2] = {};
  outcome.block = block;
  if (!Transact(static_cast<uint8_t>(CMD_BLOCK_CRC), query, sizeof query, 0, sizeof query, crc,
                sizeof crc, pauseMs)) {
    outcome.exit = UpdateExit::kVerifyNoAnswer;
    return false;
  }
  // Bytes that the file does not hold count as erased flash, which is what the controller
  // holds behind the last chunk it was sent.
  auto& blockBuf = m_state.g_BlockBuf;
  const size_t got =
      ReadImage(uint64_t{m_updateStart} + kImageHeadLength + uint64_t{block} * kBlockSize,
                blockBuf.data(), blockBuf.size());
  std::fill(blockBuf.begin() + static_cast<std::ptrdiff_t>(got), blockBuf.end(), 0xFF);
  if (Crc16Modbus(blockBuf.data(), kBlockSize) != LoadLe16(crc)) {
    outcome.exit = UpdateExit::kVerifyMismatch;
    return false;
  }
  return true;
}

UpdateOutcome CUpdateEngine::RunUpdate() {
  Log(loglines::kStart);
  m_state.g_bUpdating.store(1);
  m_view.OnUpdateBegun();

  if (m_header.pid != gamepad_type) {
    m_view.OnRefusedBeforeErase();
    m_state.g_bUpdating.store(0);
    Log(loglines::TypeMismatch(gamepad_type, m_header.pid));
    return Exit(UpdateExit::kTypeMismatch);
  }

  m_view.OnPhase({UpdatePhase::Kind::kFlashInfo, 0, 0});
  uint8_t flashInfo[16] = {};
  const bool answered = Transact(static_cast<uint8_t>(CMD_FLASH_INFO), nullptr, 0, 0, 0, flashInfo,
                                 sizeof flashInfo, kFlashInfoPauseMs);
  const uint32_t fileContent = m_header.fileContent;
  Log(loglines::FlashInfo(fileContent, answered ? 1 : 0));
  // A stop asked for during the request ends the update here, whatever the answer was:
  // nothing has been erased, and the user asked for nothing more.
  if (StopRequested()) return Exit(UpdateExit::kStopped);
  if (fileContent == 0 || !answered) return Exit(UpdateExit::kNoFlashInfo);

  m_updateStart = LoadLe32(flashInfo);
  const uint32_t eraseUnitSize = LoadLe32(flashInfo + 12);
  // An empty or wrapped update area, or a zero erase unit, would divide by zero or erase
  // gigabytes; nothing has been erased yet, so the image is refused like one for another
  // product and the user can try again at once.
  if (fileContent <= m_updateStart || eraseUnitSize == 0) {
    Log(loglines::InvalidLayout(fileContent, m_updateStart, eraseUnitSize));
    m_view.OnRefusedBeforeErase();
    m_state.g_bUpdating.store(0);
    return Exit(UpdateExit::kInvalidLayout);
  }
  const uint32_t total = fileContent - m_updateStart;
  const uint32_t blockCount =
      static_cast<uint32_t>((uint64_t{total} + eraseUnitSize - 1) / eraseUnitSize);
  // Blocks are compared in 4096-byte steps whatever the erase unit: with units larger than a
  // block, the unit count alone would leave most of the area unchecked and call it written.
  const uint32_t comparedBlocks =
      std::max(blockCount, static_cast<uint32_t>((uint64_t{total} + kBlockSize - 1) / kBlockSize));

  UpdateOutcome outcome;
  outcome.total = total;
  outcome.eraseUnitSize = eraseUnitSize;
  const auto stopped = [&outcome] {
    outcome.exit = UpdateExit::kStopped;
    outcome.block = 0;
    return outcome;
  };
  for (uint32_t unit = 0; unit < blockCount; ++unit) {
    if (StopRequested()) return stopped();
    m_view.OnPhase({UpdatePhase::Kind::kErase, unit, blockCount});
    outcome.eraseStarted = true;
    if (!EraseFlash(unit * eraseUnitSize, eraseUnitSize)) {
      // The transfer is still attempted: when the controller is gone, its first chunk fails.
      Log(loglines::EraseFailure(unit * eraseUnitSize, eraseUnitSize));
      outcome.eraseFailed = true;
      outcome.eraseFailedOffset = unit * eraseUnitSize;
      break;
    }
  }

  std::array<uint8_t, kChunkSize> chunk{};
  uint32_t progressBytes = 0;
  uint32_t sent = 0;
  m_view.OnProgress(Percent(progressBytes, total));
  const uint64_t areaFileOffset = uint64_t{m_updateStart} + kImageHeadLength;
  size_t chunkLength = ReadImage(areaFileOffset, chunk.data(), chunk.size());
  while (true) {
    if (StopRequested()) return stopped();
    // An image that ends inside the update area would otherwise send nothing for ever.
    if (chunkLength == 0 ||
        !TransferChunk(chunk.data(), sent, static_cast<uint32_t>(chunkLength), total)) {
      Log(loglines::kWriteFailure);
      outcome.exit = UpdateExit::kWriteFailed;
      return outcome;
    }
    sent += static_cast<uint32_t>(chunkLength);
    outcome.bytesWritten = std::min(sent, total);
    // The bytes read here are the next chunk; their count is what the progress bar counts.
    chunkLength = ReadImage(areaFileOffset + sent, chunk.data(), chunk.size());
    progressBytes += static_cast<uint32_t>(chunkLength);
    m_view.OnProgress(Percent(progressBytes, total));
    m_view.OnPhase({UpdatePhase::Kind::kWrite, outcome.bytesWritten, total});
    if (sent >= total) break;
  }

  for (uint32_t block = kFirstVerifiedBlock; block < comparedBlocks; ++block) {
    if (StopRequested()) return stopped();
    m_view.OnPhase({UpdatePhase::Kind::kVerify, block, comparedBlocks});
    if (!VerifyBlock(block, kBlockCrcPauseMs, outcome)) return outcome;
  }

  m_view.OnPhase({UpdatePhase::Kind::kSaveHead, 0, 0});
  const bool headSaved =
      Transact(static_cast<uint8_t>(CMD_SAVE_HEAD), nullptr, 0, 0, 0, nullptr, 0, 0);
  if (!headSaved && !m_frameWritten) {
    // The controller left before it was told to keep the head: blocks 0 and 1 cannot be
    // compared, and an update it never closed must not be called a success.
    outcome.exit = UpdateExit::kVerifyNoAnswer;
    outcome.block = 0;
    return outcome;
  }
  if (headSaved) {
    for (uint32_t block = 0; block < kFirstVerifiedBlock; ++block) {
      m_view.OnPhase({UpdatePhase::Kind::kVerify, block, std::max(comparedBlocks, 2u)});
      if (!VerifyBlock(block, 0, outcome)) {
        if (outcome.exit == UpdateExit::kVerifyMismatch) m_state.g_fileImage.Close();
        return outcome;
      }
    }
    outcome.headBlocksVerified = true;
  }

  m_state.g_bUpdating.store(0);
  m_view.OnPhase({UpdatePhase::Kind::kClosing, 0, 0});
  // The controller's answer to the end of the update does not change the outcome.
  EndUpdate();
  Log(loglines::kWriteSuccess);
  m_view.OnProgress(0);
  // Success is told only for an image whose every block was compared: without blocks 0 and 1
  // the front tells what was left unchecked instead.
  if (outcome.headBlocksVerified) {
    m_view.OnVerified();
  }
  m_state.g_fileImage.Close();
  outcome.exit = UpdateExit::kCompleted;
  outcome.block = 0;
  return outcome;
}

}  // namespace halvex
