#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/file.h"
#include "protocol/update_log.h"

namespace halvex {

// State that the dialog, the type probe and the update worker share. One per program; tests
// make a fresh one per case.
struct RunState {
  // Set while an update runs: the probe and a second worker then do nothing.
  std::atomic<int> g_bUpdating{0};

  File g_fileImage;      // the chosen image, opened read-only and unshared
  int g_bImageOpen = 0;  // 1 when the chosen image opened
  UpdateLog g_fileLog;   // "1.txt"
  std::string g_strLogPath;

  // Every read of an exchange copies one answer here; a read that times out leaves it as it
  // was, so the log's answer dump then repeats the previous answer.
  std::array<uint8_t, 64> g_ResponseBuf{};
  // One image block read for verification.
  std::array<uint8_t, 4096> g_BlockBuf{};
};

}  // namespace halvex
