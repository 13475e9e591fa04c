/*
 * Turns the results of probe, launch and update into the failure to be told, or into nullopt when
 * there is none. Each function maps one step's result and keeps no state.
 */
#include "app/update_result.h"

namespace halvex {

std::optional<Failure> ProbeFailure(const ProbeResult& probe) {
  if (probe.supported) return std::nullopt;
  return probe.lastAnswer ? ControllerTypeUnsupported(*probe.lastAnswer) : ControllerSilent();
}

std::optional<Failure> LaunchFailure(const LaunchOutcome& launch, const std::string& imagePath,
                                     const kv_firmware_header& header,
                                     const std::u16string& advice) {
  switch (launch.result) {
    case LaunchResult::kReady:
      break;
    case LaunchResult::kLogNotCreated:
      return LogNotCreated(launch.logAttempts, advice);
    case LaunchResult::kImageNotOpened:
      return ImageNotOpened(imagePath, launch.fileError, launch.systemErrorCode);
    case LaunchResult::kImageShorterThanHead:
      return ImageShorterThanHead();
    // The header is filled by now: PrepareUpdate parses it before it returns this result or
    // kNotFirmwareImage, while the earlier refusals leave it as it was.
    case LaunchResult::kImageTruncated:
      return ImageBodyTruncated(launch.bodyBytes, header.fileContent);
    case LaunchResult::kNotFirmwareImage:
      return ImageNotFirmware(header);
  }
  return std::nullopt;
}

std::optional<Failure> FinishedUpdateFailure(const UpdateOutcome& outcome,
                                             const kv_firmware_header& header,
                                             const std::function<bool()>& controllerPresent) {
  if (outcome.exit != UpdateExit::kCompleted) {
    return UpdateFailure(outcome, header, controllerPresent());
  }
  // An update that completed with its head blocks unchecked still counts as a failure, and here
  // the controller is not looked for.
  if (!outcome.headBlocksVerified) return HeadUnverified();
  return std::nullopt;
}

}  // namespace halvex
