#include "app/update_launch.h"

#include <filesystem>
#include <memory>
#include <system_error>
#include <utility>

#include "app/image_check.h"
#include "protocol/log_lines.h"

namespace halvex {

namespace {

// Why a folder on the log's path could not be made, in the terms the user is told for files.
FileError FolderError(const std::error_code& error) {
  if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted) {
    return FileError::kAccessDenied;
  }
  if (error == std::errc::read_only_file_system) return FileError::kReadOnly;
  if (error == std::errc::no_space_on_device) return FileError::kNoSpace;
  if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory) {
    return FileError::kNotFound;
  }
  return FileError::kOther;
}

void Refusal(const UpdateLog& log, LogAttempt& attempt) {
  attempt.error = log.CreateError();
  attempt.systemErrorCode = log.CreateSystemErrorCode();
}

// The fallback folder is made only when the log goes there, not at every start. The attempt
// keeps the reason that stopped this place last: a folder that could not be made says why,
// rather than that the log's folder is missing.
bool CreateLogAt(UpdateLog& log, LogAttempt& attempt) {
  if (log.Create(attempt.path)) return true;
  Refusal(log, attempt);
  log.Close();
  const std::filesystem::path folder =
      std::filesystem::path(std::u8string(attempt.path.begin(), attempt.path.end())).parent_path();
  std::error_code error;
  if (folder.empty() || std::filesystem::exists(folder, error)) return false;
  if (!std::filesystem::create_directories(folder, error)) {
    if (error) {
      attempt.error = FolderError(error);
      attempt.systemErrorCode = error.value();
    }
    return false;
  }
  if (log.Create(attempt.path)) return true;
  Refusal(log, attempt);
  log.Close();
  return false;
}

// Tries each place in turn; every one tried is kept in `attempts`.
bool CreateLog(RunState& state, const std::vector<std::string>& logPaths,
               std::vector<LogAttempt>& attempts) {
  state.g_fileLog.Close();
  for (const std::string& path : logPaths) {
    state.g_strLogPath = path;
    attempts.push_back({path});
    if (CreateLogAt(state.g_fileLog, attempts.back())) return true;
  }
  return false;
}

LaunchOutcome Refused(LaunchResult result, FileError error = FileError::kNone, int code = 0) {
  return {result, error, code, 0, {}};
}

}  // namespace

void OpenImage(RunState& state, const std::string& imagePath) {
  state.g_fileImage.Close();
  state.g_bImageOpen = state.g_fileImage.Open(imagePath, File::Mode::kReadUnshared) ? 1 : 0;
}

void UseImageBytes(RunState& state, std::shared_ptr<const std::vector<uint8_t>> bytes) {
  state.g_fileImage.OpenBytes(std::move(bytes));
  state.g_bImageOpen = 1;
}

LaunchOutcome LaunchUpdate(RunState& state, const std::vector<std::string>& logPaths,
                           kv_firmware_header& header) {
  // The log is begun whether or not the image opened: it then records only the attempt.
  std::vector<LogAttempt> attempts;
  if (!CreateLog(state, logPaths, attempts) || !state.g_fileLog.WriteLog(loglines::kOpen)) {
    LaunchOutcome outcome = Refused(LaunchResult::kLogNotCreated);
    outcome.logAttempts = std::move(attempts);
    return outcome;
  }
  if (!state.g_bImageOpen) {
    return Refused(LaunchResult::kImageNotOpened, state.g_fileImage.Error(),
                   state.g_fileImage.SystemErrorCode());
  }
  state.g_fileLog.WriteLog(loglines::kOpenSuccess);

  uint8_t head[kv_firmware_header::kSize] = {};
  if (!state.g_fileImage.Seek(0) || state.g_fileImage.Read(head, sizeof head) < sizeof head) {
    state.g_fileLog.WriteLog(loglines::kHeadMismatch);
    return Refused(LaunchResult::kImageShorterThanHead);
  }
  header = kv_firmware_header::Parse(head);
  const uint64_t fileSize = state.g_fileImage.Size().value_or(0);
  // The image rule's verdict, of which the launch tells those that would have the update run
  // out of image or misname the file. A text file or a picture read as a head announces a
  // length it never meant: it is told what it is before a download cut short is spoken of. A
  // whole image for another product and an empty body go on to the update's own checks,
  // which refuse them before anything is erased, in the log, with the same words for the user.
  switch (JudgeImage(true, header, fileSize)) {
    case ImageVerdict::kNotFirmwareImage:
      if (!BodyTruncated(fileSize, header) && header.fileContent <= kMaxImageBody) break;
      state.g_fileLog.WriteLog(loglines::NotFirmwareImage(header.pid, header.fileContent));
      state.g_fileImage.Close();
      return Refused(LaunchResult::kNotFirmwareImage);
    case ImageVerdict::kTruncated: {
      state.g_fileLog.WriteLog(loglines::ImageTruncated(header.fileContent, BodyBytes(fileSize)));
      state.g_fileImage.Close();
      LaunchOutcome outcome = Refused(LaunchResult::kImageTruncated);
      outcome.bodyBytes = BodyBytes(fileSize);
      return outcome;
    }
    case ImageVerdict::kUsable:
    case ImageVerdict::kShorterThanHead:
    case ImageVerdict::kEmptyBody:
      break;
  }
  state.g_fileLog.WriteLog(loglines::kChecksum);
  return {};
}

LaunchOutcome PrepareUpdate(RunState& state, const std::string& imagePath,
                            const std::vector<std::string>& logPaths, kv_firmware_header& header) {
  OpenImage(state, imagePath);
  return LaunchUpdate(state, logPaths, header);
}

}  // namespace halvex
