#include "app/update_launch.h"

#include "protocol/log_lines.h"

namespace halvex {

namespace {

bool CreateLog(RunState& state, const std::vector<std::string>& logPaths) {
  state.g_fileLog.Close();
  for (const std::string& path : logPaths) {
    state.g_strLogPath = path;
    if (state.g_fileLog.Create(path)) return true;
    state.g_fileLog.Close();
  }
  return false;
}

}  // namespace

LaunchResult PrepareUpdate(RunState& state, const std::string& imagePath,
                           const std::vector<std::string>& logPaths, kv_firmware_header& header) {
  state.g_fileImage.Close();
  state.g_bImageOpen = state.g_fileImage.Open(imagePath, File::Mode::kReadUnshared) ? 1 : 0;

  // The log is begun whether or not the image opened: it then records only the attempt.
  if (!CreateLog(state, logPaths)) return LaunchResult::kLogNotCreated;
  if (!state.g_fileLog.WriteLog(loglines::kOpen)) return LaunchResult::kLogNotCreated;
  if (!state.g_bImageOpen) return LaunchResult::kImageNotOpened;
  state.g_fileLog.WriteLog(loglines::kOpenSuccess);

  uint8_t head[kv_firmware_header::kSize] = {};
  if (!state.g_fileImage.Seek(0) || state.g_fileImage.Read(head, sizeof head) < sizeof head) {
    state.g_fileLog.WriteLog(loglines::kHeadMismatch);
    return LaunchResult::kImageShorterThanHead;
  }
  header = kv_firmware_header::Parse(head);
  state.g_fileLog.WriteLog(loglines::kChecksum);
  return LaunchResult::kReady;
}

}  // namespace halvex
