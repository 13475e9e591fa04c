#include "cli/update_result.h"

#include "app/log_location.h"

namespace halvex {

std::optional<Failure> LaunchFailure(const LaunchOutcome& launch, const std::string& imagePath,
                                     const std::vector<std::string>& logPaths,
                                     const kv_firmware_header& header) {
  switch (launch.result) {
    case LaunchResult::kReady:
      break;
    case LaunchResult::kLogNotCreated:
      return LogNotCreated(logPaths, launch.fileError, launch.systemErrorCode, LogPathAdvice());
    case LaunchResult::kImageNotOpened:
      return ImageNotOpened(imagePath, launch.fileError, launch.systemErrorCode);
    case LaunchResult::kImageShorterThanHead:
      return ImageShorterThanHead();
    case LaunchResult::kImageTruncated:
      return ImageBodyTruncated(launch.bodyBytes, header.fileContent);
  }
  return std::nullopt;
}

std::optional<Failure> ProbeFailure(const ProbeResult& probe) {
  if (probe.supported) return std::nullopt;
  return probe.lastAnswer ? ControllerTypeUnsupported(*probe.lastAnswer) : ControllerSilent();
}

std::optional<Failure> UpdateResult(const UpdateOutcome& outcome, const kv_firmware_header& header,
                                    RunState& state, CHid& hid, ProgressView& view) {
  if (const uint32_t lost = state.g_fileLog.FailedWrites(); lost > 0) {
    view.ReportLogIncomplete(lost, state.g_strLogPath);
  }
  if (outcome.exit != UpdateExit::kCompleted) {
    return UpdateFailure(outcome, header, hid.CheckDevice());
  }
  if (outcome.eraseFailed) {
    view.Notice("erase-unanswered", {},
                "An erase request went unanswered, yet every block checked matches the image.");
  }
  if (!outcome.headBlocksVerified) return HeadUnverified();
  return std::nullopt;
}

}  // namespace halvex
