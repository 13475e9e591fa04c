#include "cli/failure.h"

#include "app/texts.h"
#include "cli/text_format.h"
#include "hid/node_access_linux.h"
#include "platform/utf.h"

namespace halvex {
namespace {

// Text 7 says that the update failed; text 11 adds that the controller must be in its update
// mode, which is the cure whenever it stopped answering.
constexpr int kUpdateFailureText = 7;
constexpr int kReplugInUpdateModeText = 11;

constexpr const char* kReplug =
    "unplug the controller, hold LB + RB while plugging it in again (the power light blinks)";

Failure Make(ExitCode code, std::string name, std::u16string title, std::string sentence) {
  return {code, std::move(name), std::move(title), std::move(sentence)};
}

std::string Join(const std::vector<std::string>& items) {
  std::string joined;
  for (const std::string& item : items) joined += (joined.empty() ? "" : ", ") + item;
  return joined;
}

}  // namespace

std::string FailureText(const Failure& failure) {
  std::string text = ToUtf8(failure.title);
  if (!text.empty()) text += '\n';
  return text + failure.sentence;
}

JsonObject FailureJson(const Failure& failure, JsonObject object) {
  return object.Number("exitCode", ToInt(failure.code))
      .String("outcome", failure.name)
      .String("title", ToUtf8(failure.title))
      .String("message", failure.sentence);
}

Failure BadArguments(const std::string& problem) {
  return Make(ExitCode::kBadInput, "bad-arguments", {}, problem + " (see halvex-flash --help).");
}

Failure ImageNotOpened(const std::string& path) {
  return Make(ExitCode::kBadInput, "image-not-opened", LoadText(kUpdateFailureText),
              "The image " + path +
                  " cannot be opened (it is missing, not a regular file, not readable, or held "
                  "open by another program): check the path.");
}

Failure LogNotCreated(const std::vector<std::string>& paths) {
  return Make(ExitCode::kBadInput, "log-not-created", LoadText(kUpdateFailureText),
              "The update log cannot be created at " + Join(paths) +
                  ", and nothing was sent to the controller: pass --log with a writable path.");
}

Failure ImageShorterThanHead() {
  return Make(ExitCode::kBadInput, "image-too-short", kFileMismatch,
              "The file is shorter than the 28-byte image head: pick the firmware image (.dat) "
              "made for this controller.");
}

Failure ImageBodyTruncated(uint64_t bodyBytes, uint32_t fileContent) {
  return Make(ExitCode::kBadInput, "image-truncated", LoadText(kUpdateFailureText),
              "The image holds only " + std::to_string(bodyBytes) + " of the " +
                  std::to_string(fileContent) +
                  " body bytes that its head announces, so the update would stop after erasing "
                  "the controller: download the image again.");
}

Failure ImageBodyEmpty() {
  return Make(ExitCode::kBadInput, "image-empty", LoadText(kUpdateFailureText),
              "The image head announces an empty body (fileContent 0), so nothing is written: "
              "pick a valid image.");
}

Failure ImageForOtherProduct(uint32_t pid) {
  return Make(ExitCode::kBadInput, "type-mismatch", LoadText(kUpdateFailureText),
              "The image is made for product type " + HexId(pid) + ", not for this controller's " +
                  HexId(gamepad_type) + ": pick the image made for this controller.");
}

Failure NoController(uint32_t waitedSeconds) {
  std::string sentence = waitedSeconds == 0 ? "No controller in update mode was found: "
                                            : "No controller in update mode appeared within " +
                                                  std::to_string(waitedSeconds) + " s: ";
  sentence += "hold LB + RB while plugging it in (the power light blinks), check the cable";
  if (waitedSeconds == 0) sentence += ", or pass --wait to wait for it";
  return Make(ExitCode::kNoController, "no-controller", LoadText(kUpdateFailureText),
              sentence + ".");
}

Failure ControllerNotOpenable(const std::vector<std::string>& deniedPaths) {
  return Make(ExitCode::kNoController, "controller-not-openable", LoadText(kUpdateFailureText),
              "Cannot open " + Join(deniedPaths) + ". " + kUdevRuleFixText);
}

Failure ControllerSilent() {
  return Make(ExitCode::kControllerFailed, "controller-silent", LoadText(kReplugInUpdateModeText),
              std::string("The controller does not answer: ") + kReplug + ", and retry.");
}

Failure ControllerTypeUnsupported(uint16_t type) {
  return Make(ExitCode::kControllerFailed, "unsupported-type", LoadText(kUpdateFailureText),
              "The controller reports device type " + HexId(type) +
                  ", which this updater does not support: check that it is the right "
                  "controller, in update mode.");
}

Failure StoppedBeforeStart() {
  return Make(ExitCode::kStopped, "stopped", {},
              "Stopped before anything was sent to the controller.");
}

Failure UpdateFailure(const UpdateOutcome& outcome, const kv_firmware_header& header,
                      const UpdateProgress& progress) {
  const std::string block = "flash block " + std::to_string(outcome.block);
  const std::string again = std::string(": check the cable, ") + kReplug + ", and flash again.";
  const std::string name = OutcomeName(outcome.exit);
  switch (outcome.exit) {
    case UpdateExit::kTypeMismatch:
      return ImageForOtherProduct(header.pid);
    case UpdateExit::kNoFlashInfo:
      if (header.fileContent == 0) return ImageBodyEmpty();
      return Make(ExitCode::kControllerFailed, name, LoadText(kReplugInUpdateModeText),
                  "The controller did not answer the request for its flash layout, and nothing "
                  "was erased: " +
                      std::string(kReplug) + ", and retry.");
    case UpdateExit::kInvalidLayout:
      return Make(ExitCode::kBadInput, name, LoadText(kUpdateFailureText),
                  "The image does not fit this controller's flash layout (its body ends where "
                  "the update area begins, or the controller reports erase units of 0 bytes), "
                  "and nothing was erased: pick the image made for this controller.");
    case UpdateExit::kWriteFailed:
      return Make(
          ExitCode::kControllerFailed, name, LoadText(kReplugInUpdateModeText),
          (progress.bytesWritten == 0 ? std::string("The controller acknowledged none of the image")
                                      : "The controller stopped acknowledging the image after " +
                                            std::to_string(progress.bytesWritten) + " of " +
                                            std::to_string(progress.total) + " bytes") +
              " and holds incomplete firmware" + again);
    case UpdateExit::kVerifyNoAnswer:
      return Make(ExitCode::kControllerFailed, name, LoadText(kReplugInUpdateModeText),
                  "The controller did not answer the check of " + block +
                      ", so its new firmware is unconfirmed" + again);
    case UpdateExit::kVerifyMismatch:
      return Make(ExitCode::kVerifyFailed, name, LoadText(kUpdateFailureText),
                  "The controller's " + block +
                      " differs from the image, so its firmware is "
                      "damaged" +
                      again);
    case UpdateExit::kStopped:
      return Make(ExitCode::kStopped, name, LoadText(kUpdateFailureText),
                  progress.eraseStarted
                      ? "Stopped at your request; the controller holds incomplete firmware: "
                        "flash it again before use (" +
                            std::string(kReplug) + " if it does not answer)."
                      : std::string("Stopped at your request before anything was erased."));
    case UpdateExit::kCompleted:
      break;
  }
  return Make(ExitCode::kSuccess, name, {}, {});
}

std::string OutcomeName(UpdateExit exit) {
  switch (exit) {
    case UpdateExit::kCompleted:
      return "completed";
    case UpdateExit::kTypeMismatch:
      return "type-mismatch";
    case UpdateExit::kNoFlashInfo:
      return "no-flash-info";
    case UpdateExit::kInvalidLayout:
      return "invalid-layout";
    case UpdateExit::kWriteFailed:
      return "write-failed";
    case UpdateExit::kVerifyNoAnswer:
      return "verify-no-answer";
    case UpdateExit::kVerifyMismatch:
      return "verify-mismatch";
    case UpdateExit::kStopped:
      return "stopped";
  }
  return "unknown";
}

}  // namespace halvex
