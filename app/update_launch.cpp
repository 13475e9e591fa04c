#include "app/update_launch.h"

#include <filesystem>
#include <system_error>

#include "protocol/log_lines.h"

namespace halvex {

namespace {

// The fallback folder is made only when the log goes there, not at every start.
bool CreateLogAt(UpdateLog& log, const std::string& path) {
  if (log.Create(path)) return true;
  log.Close();
  const std::filesystem::path folder =
      std::filesystem::path(std::u8string(path.begin(), path.end())).parent_path();
  std::error_code error;
  if (folder.empty() || std::filesystem::exists(folder, error)) return false;
  if (!std::filesystem::create_directories(folder, error)) return false;
  if (log.Create(path)) return true;
  log.Close();
  return false;
}

bool CreateLog(RunState& state, const std::vector<std::string>& logPaths) {
  state.g_fileLog.Close();
  for (const std::string& path : logPaths) {
    state.g_strLogPath = path;
    if (CreateLogAt(state.g_fileLog, path)) return true;
  }
  return false;
}

LaunchOutcome Refused(LaunchResult result, FileError error = FileError::kNone, int code = 0) {
  return {result, error, code, 0};
}

}  // namespace

LaunchOutcome PrepareUpdate(RunState& state, const std::string& imagePath,
                            const std::vector<std::string>& logPaths, kv_firmware_header& header) {
  state.g_fileImage.Close();
  state.g_bImageOpen = state.g_fileImage.Open(imagePath, File::Mode::kReadUnshared) ? 1 : 0;

  // The log is begun whether or not the image opened: it then records only the attempt.
  if (!CreateLog(state, logPaths) || !state.g_fileLog.WriteLog(loglines::kOpen)) {
    return Refused(LaunchResult::kLogNotCreated, state.g_fileLog.CreateError(),
                   state.g_fileLog.CreateSystemErrorCode());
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
  if (BodyTruncated(fileSize, header)) {
    state.g_fileLog.WriteLog(loglines::ImageTruncated(header.fileContent, BodyBytes(fileSize)));
    state.g_fileImage.Close();
    LaunchOutcome outcome = Refused(LaunchResult::kImageTruncated);
    outcome.bodyBytes = BodyBytes(fileSize);
    return outcome;
  }
  state.g_fileLog.WriteLog(loglines::kChecksum);
  return {};
}

}  // namespace halvex
