#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "image/firmware_header.h"
#include "platform/file.h"
#include "protocol/run_state.h"

namespace halvex {

enum class LaunchResult {
  kReady,           // image open, log begun, head read: the worker may start
  kLogNotCreated,   // the log could not be created or its mark not written
  kImageNotOpened,  // the image could not be opened (gone, held by another program, no access)
  kImageShorterThanHead,  // fewer than 28 bytes: the user is told "文件不匹配"
  kImageTruncated,        // the body is shorter than the head announces: nothing may be erased
  kNotFirmwareImage,      // cut short or overlong by its head, which is not an image's at all
};

// One place where the log was tried, and why the system refused it there.
struct LogAttempt {
  std::string path;
  FileError error = FileError::kNone;  // kNone: created, but the first bytes were refused
  int systemErrorCode = 0;
};

struct LaunchOutcome {
  LaunchResult result = LaunchResult::kReady;
  // kImageNotOpened: why the system refused the image.
  FileError fileError = FileError::kNone;
  int systemErrorCode = 0;
  uint64_t bodyBytes = 0;  // kImageTruncated: what the file holds behind its head
  // kLogNotCreated: every place tried, in order, each with its own reason.
  std::vector<LogAttempt> logAttempts;
};

// Opens the image at `imagePath` read-only and unshared into state.g_fileImage, closing what
// an earlier choice left open; state.g_bImageOpen tells whether it opened. A failure is told
// by the launch that follows.
void OpenImage(RunState& state, const std::string& imagePath);
// Hands the update an image whose bytes the front holds already, with no file in between.
void UseImageBytes(RunState& state, std::shared_ptr<const std::vector<uint8_t>> bytes);

// What follows the open of the image before the worker starts: creates the log at the first
// of logPaths that takes it (state.g_strLogPath tells which; a missing folder is made for it)
// with its mark and launch lines, reads the image head into `header`, and refuses an image
// whose body is shorter than its head announces, or a file whose head is no image's.
LaunchOutcome LaunchUpdate(RunState& state, const std::vector<std::string>& logPaths,
                           kv_firmware_header& header);

// What a click on the update button does with the chosen file before the worker starts:
// OpenImage, then LaunchUpdate.
LaunchOutcome PrepareUpdate(RunState& state, const std::string& imagePath,
                            const std::vector<std::string>& logPaths, kv_firmware_header& header);

}  // namespace halvex
