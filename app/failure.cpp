#include "app/failure.h"

#include "app/text_format.h"
#include "app/texts.h"
#include "app/update_ending.h"
#include "platform/utf.h"

namespace halvex {
namespace {

// Text 7 says that the update failed; text 11 adds that the controller must be in its update
// mode, which is the cure whenever it stopped answering.
constexpr int kUpdateFailureText = 7;
constexpr int kReplugInUpdateModeText = 11;

// Plain decimal digits without grouping, such as 1048576. The parameter is unsigned, so a negative
// argument would wrap to a huge number; signed values are cast by the caller first.
std::u16string Number(uint64_t value) {
  return FromUtf8(std::to_string(value));
}

// The end of every sentence about a controller left with incomplete firmware.
std::u16string FlashAgain(bool controllerPresent) {
  // Both endings bring their own colon and full stop, so the sentence in front must end without
  // punctuation. The cable is mentioned only while the controller is still connected.
  if (controllerPresent) {
    return InUserLanguage(u": check the cable, " + Replug() + u", and flash again.",
                          u"：请检查数据线，" + Replug() + u"，然后重新升级。");
  }
  return InUserLanguage(u": " + Replug() + u", and flash again.",
                        u"：" + Replug() + u"，然后重新升级。");
}

// "A (why) or at B (why)": each place with the system's reason for that place.
std::u16string PlacesWithReasons(const std::vector<LogAttempt>& attempts) {
  std::u16string joined;
  for (const LogAttempt& attempt : attempts) {
    // The separator goes in front of each place but the first: one attempt gives "A (why)", two
    // give "A (why) or at B (why)", none gives an empty string.
    if (!joined.empty()) joined += InUserLanguage(u" or at ", u"或 ");
    const std::u16string reason = FileErrorReason(attempt.error, attempt.systemErrorCode);
    joined +=
        FromUtf8(attempt.path) + InUserLanguage(u" (" + reason + u")", u"（" + reason + u"）");
  }
  return joined;
}

// Fills Failure by position, so the order here must follow the order of its members. The strings
// come in by value and are moved on, which spares a second copy of the callers' temporaries.
Failure Make(ExitCode code, std::string name, std::u16string title, std::u16string sentence) {
  return {code, std::move(name), std::move(title), std::move(sentence)};
}

// For exits where the controller went silent or was unplugged. Code and title are fixed here and
// the name comes from the exit, so callers supply only the sentence.
Failure ControllerFailure(UpdateExit exit, std::u16string sentence) {
  return Make(ExitCode::kControllerFailed, OutcomeName(exit), LoadText(kReplugInUpdateModeText),
              std::move(sentence));
}

// "unit 2 of 3" and its Chinese, for the erase unit that went unanswered.
void ErasedUnitWords(const UpdateOutcome& outcome, std::u16string& english,
                     std::u16string& chinese) {
  const EraseUnitPlace place = FailedEraseUnit(outcome);
  english = u"unit " + Number(place.unit) + u" of " + Number(place.count);
  chinese = u"第 " + Number(place.unit) + u" 个单元（共 " + Number(place.count) + u" 个）";
}

// The controller did not confirm the erase of a unit but took the requests after it:
// flashing this image again ends the same way, whatever the cable.
Failure RefusedErase(const UpdateOutcome& outcome) {
  std::u16string english;
  std::u16string chinese;
  ErasedUnitWords(outcome, english, chinese);
  const ExitCode code = outcome.exit == UpdateExit::kVerifyMismatch ? ExitCode::kVerifyFailed
                                                                    : ExitCode::kControllerFailed;
  return Make(
      code, OutcomeName(outcome.exit), LoadText(kUpdateFailureText),
      InUserLanguage(u"The controller did not confirm the erase of " + english +
                         u" although it answered the requests after it, so the image is "
                         u"most likely larger than its flash, and the controller holds "
                         u"incomplete firmware: pick the image made for this controller, " +
                         Replug() + u", and flash it.",
                     u"手柄没有确认" + chinese +
                         u"的擦除，但回应了之后的请求，因此固件很可能比手柄的闪存大，手柄中的固件"
                         u"不完整：请选择为此手柄制作的固件，" +
                         Replug() + u"，然后升级。"));
}

Failure LostDuringErase(const UpdateOutcome& outcome, bool controllerPresent) {
  std::u16string english;
  std::u16string chinese;
  ErasedUnitWords(outcome, english, chinese);
  const std::u16string sentence =
      controllerPresent ? InUserLanguage(u"The controller stopped answering while erasing " +
                                             english + u"; nothing was written yet",
                                         u"擦除" + chinese + u"时手柄停止应答，尚未写入任何内容")
                        : InUserLanguage(u"The controller was disconnected while erasing " +
                                             english + u"; nothing was written yet",
                                         u"擦除" + chinese + u"时手柄被断开，尚未写入任何内容");
  return ControllerFailure(outcome.exit, sentence + FlashAgain(controllerPresent));
}

Failure WriteFailure(const UpdateOutcome& outcome, bool controllerPresent) {
  if (EndedInErase(outcome)) return LostDuringErase(outcome, controllerPresent);
  if (EraseRefused(outcome)) return RefusedErase(outcome);
  const std::u16string written = Number(outcome.bytesWritten);
  const std::u16string total = Number(outcome.total);
  std::u16string sentence;
  if (!controllerPresent) {
    sentence = InUserLanguage(
        u"The controller was disconnected after " + written + u" of " + total +
            u" bytes had been written and holds incomplete firmware",
        u"在写入 " + total + u" 字节中的 " + written + u" 字节后手柄被断开，固件不完整");
  } else if (outcome.bytesWritten == 0) {
    sentence = InUserLanguage(
        u"The controller acknowledged none of the image and holds incomplete firmware",
        u"手柄没有确认任何固件数据，固件不完整");
  } else {
    sentence = InUserLanguage(
        u"The controller stopped acknowledging the image after " + written + u" of " + total +
            u" bytes and holds incomplete firmware",
        u"手柄在写入 " + total + u" 字节中的 " + written + u" 字节后停止应答，固件不完整");
  }
  return ControllerFailure(outcome.exit, sentence + FlashAgain(controllerPresent));
}

// A check that went unanswered. The controller that left before block 0 was compared may
// have left at the request to save the image head, which the outcome does not tell apart.
Failure CheckUnanswered(const UpdateOutcome& outcome, bool controllerPresent) {
  const std::u16string block = Number(outcome.block);
  std::u16string sentence;
  if (controllerPresent) {
    sentence = InUserLanguage(u"The controller did not answer the check of flash block " + block +
                                  u", so its new firmware is unconfirmed",
                              u"手柄没有回应闪存块 " + block + u" 的校验，新固件未经确认");
  } else if (outcome.block == 0) {
    sentence = InUserLanguage(
        u"The controller was disconnected while saving the image head or during the check of "
        u"flash block 0 (every block from 2 on matched), so its new firmware is unconfirmed",
        u"手柄在保存固件头或校验闪存块 0 时被断开（从第 2 块起均一致），新固件未经确认");
  } else {
    sentence = InUserLanguage(u"The controller was disconnected during the check of flash block " +
                                  block + u", so its new firmware is unconfirmed",
                              u"手柄在校验闪存块 " + block + u" 时被断开，新固件未经确认");
  }
  return ControllerFailure(outcome.exit, sentence + FlashAgain(controllerPresent));
}

// A block that differs is not the cable's doing: its bytes were acknowledged one chunk at a
// time. Flashing again may mend it; when the same block differs again, flashing will not.
Failure BlockDiffers(const UpdateOutcome& outcome) {
  if (EraseRefused(outcome)) return RefusedErase(outcome);
  const std::u16string block = Number(outcome.block);
  return Make(ExitCode::kVerifyFailed, OutcomeName(outcome.exit), LoadText(kUpdateFailureText),
              InUserLanguage(u"The controller's flash block " + block +
                                 u" differs from the image, so its firmware is damaged: " +
                                 Replug() + u", and flash again. Should block " + block +
                                 u" differ again, the fault lies in the controller's flash, not "
                                 u"in the cable.",
                             u"手柄的闪存块 " + block + u" 与固件文件不一致，固件已损坏：" +
                                 Replug() + u"，然后重新升级。如果闪存块 " + block +
                                 u" 再次不一致，问题出在手柄的闪存，而不在数据线。"));
}

}  // namespace

// A fragment without capital or full stop, because callers splice it in after a colon or comma or
// inside parentheses. Any rewording has to read well in all of those places.
std::u16string Replug() {
  return InUserLanguage(
      u"unplug the controller, hold LB + RB while plugging it in again (the power light blinks)",
      u"拔下手柄，按住 LB + RB 重新插入 USB（电源灯闪烁）");
}

// Without a title the sentence stands alone, so no blank first line appears. The Failure built for
// kCompleted has neither, which gives an empty string.
std::u16string FailureText(const Failure& failure) {
  if (failure.title.empty()) return failure.sentence;
  return failure.title + u"\n" + failure.sentence;
}

// Each reason is a clause without capital or full stop, since callers put it in parentheses or
// after a colon. systemErrorCode matters only for kOther, which leaves the switch for the numbered
// text at the end.
std::u16string FileErrorReason(FileError error, int systemErrorCode) {
  switch (error) {
    case FileError::kNone:  // it opened, but refused the first bytes written
      return InUserLanguage(u"it cannot be written", u"无法写入");
    case FileError::kNotFound:
      return InUserLanguage(u"the file or a folder on its path does not exist",
                            u"文件或其所在的文件夹不存在");
    case FileError::kAccessDenied:
      return InUserLanguage(u"this user may not open it", u"没有打开它的权限");
    case FileError::kIsDirectory:
      return InUserLanguage(u"it is a folder, not a file", u"这是一个文件夹，不是文件");
    case FileError::kNotRegular:
      return InUserLanguage(u"it is not a regular file", u"这不是普通文件");
    case FileError::kInUse:
      return InUserLanguage(u"another program has it open", u"另一个程序正在使用它");
    case FileError::kNoSpace:
      return InUserLanguage(u"the disk is full", u"磁盘已满");
    case FileError::kReadOnly:
      return InUserLanguage(u"the disk is read-only", u"磁盘是只读的");
    case FileError::kOther:
      break;
  }
  // The cast to 32 bits comes before the widening in Number: a code of -1 is shown as 4294967295
  // and not as the 20-digit 18446744073709551615.
  return InUserLanguage(u"system error " + Number(static_cast<uint32_t>(systemErrorCode)),
                        u"系统错误 " + Number(static_cast<uint32_t>(systemErrorCode)));
}

// With kNotFound and the path a.dat the sentence reads "The image a.dat cannot be opened: the file
// or a folder on its path does not exist. Check the file and choose it again."
Failure ImageNotOpened(const std::string& path, FileError error, int systemErrorCode) {
  const std::u16string reason = FileErrorReason(error, systemErrorCode);
  return Make(ExitCode::kBadInput, "image-not-opened", LoadText(kUpdateFailureText),
              InUserLanguage(u"The image " + FromUtf8(path) + u" cannot be opened: " + reason +
                                 u". Check the file and choose it again.",
                             u"无法打开固件文件 " + FromUtf8(path) + u"：" + reason +
                                 u"。请检查该文件后重新选择。"));
}

// The full stop is added here after `advice`, so callers pass a clause without one.
Failure LogNotCreated(const std::vector<LogAttempt>& attempts, const std::u16string& advice) {
  std::u16string sentence;
  // No attempts means that there was no folder to try. That needs its own sentence, because
  // PlacesWithReasons would return an empty string and leave a gap after "cannot be created at".
  if (attempts.empty()) {
    sentence = InUserLanguage(
        u"No folder is known for the update log, and nothing was sent to "
        u"the controller: " +
            advice + u".",
        u"找不到存放升级日志的文件夹，没有向手柄发送任何内容：" + advice + u"。");
  } else {
    sentence =
        InUserLanguage(u"The update log cannot be created at " + PlacesWithReasons(attempts) +
                           u", and nothing was sent to the controller: " + advice + u".",
                       u"无法在 " + PlacesWithReasons(attempts) +
                           u"创建升级日志，没有向手柄发送任何内容：" + advice + u"。");
  }
  return Make(ExitCode::kBadInput, "log-not-created", LoadText(kUpdateFailureText), sentence);
}

Failure ImageShorterThanHead() {
  return Make(ExitCode::kBadInput, "image-too-short", FileMismatchTitle(),
              InUserLanguage(u"The file is shorter than the 28-byte image head: pick the firmware "
                             u"image (.dat) made for this controller.",
                             u"文件短于 28 字节的固件头：请选择为此手柄制作的固件文件（.dat）。"));
}

// Both numbers count body bytes, without the head, so that they can be compared: 900 present
// against 1000 announced reads "only 900 of the 1000 body bytes". The Chinese text names the
// announced length first, so the two numbers swap places there.
Failure ImageBodyTruncated(uint64_t bodyBytes, uint32_t fileContent) {
  return Make(
      ExitCode::kBadInput, "image-truncated", LoadText(kUpdateFailureText),
      InUserLanguage(
          u"The image holds only " + Number(bodyBytes) + u" of the " + Number(fileContent) +
              u" body bytes that its head announces (it was probably cut short "
              u"while downloading), so the controller was left as it was: "
              u"download the image again.",
          u"固件文件只有其头部声明的 " + Number(fileContent) + u" 字节中的 " + Number(bodyBytes) +
              u" 字节（可能下载不完整），手柄未被改动：请重新下载固件。"));
}

// Reached in two ways: from ImageRefusal, before any controller is asked, and from UpdateFailure,
// when a run ended in kNoFlashInfo with a fileContent of 0.
Failure ImageBodyEmpty() {
  return Make(ExitCode::kBadInput, "image-empty", LoadText(kUpdateFailureText),
              InUserLanguage(u"The image head announces an empty body (fileContent 0), so nothing "
                             u"is written: pick a valid image.",
                             u"固件头声明的内容为空（fileContent 为 0），不会写入任何内容：请选择"
                             u"有效的固件文件。"));
}

// Expects a header that has already been refused. The product is compared first, so a head that is
// wrong in both ways is reported as made for another product. When the product matches, the length
// is blamed without being tested again, so a caller that passes an acceptable header gets a
// sentence that is untrue.
Failure ImageNotFirmware(const kv_firmware_header& header) {
  const bool otherProduct = header.pid != gamepad_type;
  std::u16string reason;
  if (otherProduct) {
    const std::u16string imageType = FromUtf8(HexId(header.pid));
    const std::u16string ownType = FromUtf8(HexId(gamepad_type));
    reason = InUserLanguage(
        u"it is made for product type " + imageType + u", not for this controller's " + ownType,
        u"它适用于产品类型 " + imageType + u"，而不是此手柄的 " + ownType);
  } else {
    const std::u16string length = Number(header.fileContent);
    reason = InUserLanguage(u"its head announces a body of " + length +
                                u" bytes, far beyond any controller's update area",
                            u"其头部声明的内容长度为 " + length + u" 字节，远超任何手柄的升级区域");
  }
  // The product id keeps the name that scripts know it by.
  return Make(ExitCode::kBadInput, otherProduct ? "type-mismatch" : "not-firmware-image",
              LoadText(kUpdateFailureText),
              InUserLanguage(u"The controller was left as it was: this file is not a firmware "
                             u"image for this controller (" +
                                 reason + u"). Pick the image (.dat) made for this controller.",
                             u"手柄未被改动：此文件不是此手柄的固件文件（" + reason +
                                 u"）。请选择为此手柄制作的固件文件（.dat）。"));
}

Failure ControllerLeftWhileChoosing() {
  return Make(
      ExitCode::kNoController, "no-controller", LoadText(kUpdateFailureText),
      InUserLanguage(u"The controller was unplugged while the file was being chosen, so "
                     u"nothing was started: hold LB + RB while plugging it in (the power "
                     u"light blinks), then choose the file again.",
                     u"选择文件时手柄被拔下，因此没有开始升级：请按住 LB + RB 插入 USB（电源"
                     u"灯闪烁），然后重新选择文件。"));
}

// Shares kNoController with the unplugged case, so the exit code alone cannot tell the two apart;
// the name does. The advice differs as well: waiting for the window is enough, with no need to
// replug.
Failure ControllerChangedWhileChoosing() {
  return Make(
      ExitCode::kNoController, "controller-changed", LoadText(kUpdateFailureText),
      InUserLanguage(u"The controller changed while the file was being chosen, so nothing was "
                     u"started: wait until the window says the controller is ready, then "
                     u"choose the file again.",
                     u"选择文件时手柄发生了变化，因此没有开始升级：请等窗口显示手柄已就绪，"
                     u"然后重新选择文件。"));
}

Failure UpdateFailure(const UpdateOutcome& outcome, const kv_firmware_header& header,
                      bool controllerPresent) {
  switch (outcome.exit) {
    case UpdateExit::kTypeMismatch:
      return ImageNotFirmware(header);
    case UpdateExit::kNoFlashInfo:
      if (header.fileContent == 0) return ImageBodyEmpty();
      return ControllerFailure(
          outcome.exit,
          controllerPresent
              ? InUserLanguage(u"The controller did not answer the request for its flash layout, "
                               u"and nothing was erased: " +
                                   Replug() + u", and retry.",
                               u"手柄没有回应读取闪存布局的请求，未擦除任何内容：" + Replug() +
                                   u"，然后重试。")
              : InUserLanguage(u"The controller was disconnected before it told its flash "
                               u"layout, and nothing was erased: " +
                                   Replug() + u", and retry.",
                               u"手柄在告知闪存布局之前被断开，未擦除任何内容：" + Replug() +
                                   u"，然后重试。"));
    case UpdateExit::kInvalidLayout:
      return Make(ExitCode::kBadInput, OutcomeName(outcome.exit), LoadText(kUpdateFailureText),
                  InUserLanguage(u"The image does not fit this controller's flash layout (its body "
                                 u"ends where the update area begins, or the controller reports "
                                 u"erase units of 0 bytes), and nothing was erased: pick the image "
                                 u"made for this controller.",
                                 u"固件与此手柄的闪存布局不符（内容在升级区域开始处就已结束，或手"
                                 u"柄报告的擦除单元为 0 字节），未擦除任何内容：请选择为此手柄制作"
                                 u"的固件。"));
    case UpdateExit::kWriteFailed:
      return WriteFailure(outcome, controllerPresent);
    case UpdateExit::kVerifyNoAnswer:
      return CheckUnanswered(outcome, controllerPresent);
    case UpdateExit::kVerifyMismatch:
      return BlockDiffers(outcome);
    case UpdateExit::kStopped:
      return Make(ExitCode::kStopped, OutcomeName(outcome.exit), LoadText(kUpdateFailureText),
                  outcome.eraseStarted
                      ? InUserLanguage(u"Stopped at your request; the controller holds incomplete "
                                       u"firmware: flash it again before use (" +
                                           Replug() + u" if it does not answer).",
                                       u"已按你的要求停止；手柄中的固件不完整：使用前请重新升级"
                                       u"（如果手柄没有回应，请" +
                                           Replug() + u"）。")
                      : InUserLanguage(u"Stopped at your request before anything was erased.",
                                       u"已按你的要求在擦除之前停止。"));
    case UpdateExit::kCompleted:
      break;
  }
  return Make(ExitCode::kSuccess, OutcomeName(outcome.exit), {}, {});
}

// The name is written out because this result comes from the type probe, before there is an
// UpdateExit to derive it from.
Failure ControllerSilent() {
  return Make(ExitCode::kControllerFailed, "controller-silent", LoadText(kReplugInUpdateModeText),
              InUserLanguage(u"The controller does not answer: " + Replug() + u", and retry.",
                             u"手柄没有回应：" + Replug() + u"，然后重试。"));
}

// The controller did answer, so the title is text 7 and not the one about update mode. The type is
// formatted with HexId, as in ImageNotFirmware, so that ids in the two messages can be compared.
Failure ControllerTypeUnsupported(uint16_t type) {
  const std::u16string hex = FromUtf8(HexId(type));
  return Make(ExitCode::kControllerFailed, "unsupported-type", LoadText(kUpdateFailureText),
              InUserLanguage(u"The controller reports device type " + hex +
                                 u", which this updater does not support: check that it is the "
                                 u"right controller, in update mode.",
                             u"手柄报告的设备类型为 " + hex +
                                 u"，本程序不支持：请确认这是正确的手柄，并处于升级模式。"));
}

// UpdateFailure never returns this: for kCompleted it gives kSuccess. The caller has to notice the
// unsaved head itself and choose this result instead.
Failure HeadUnverified() {
  return Make(ExitCode::kHeadUnverified, "head-unverified", LoadText(kUpdateFailureText),
              InUserLanguage(u"The image was written and every block from 2 on matches it, but "
                             u"the controller did not answer the request to save the image head, "
                             u"so blocks 0 and 1 were not checked: " +
                                 Replug() + u", and flash again to have every block checked.",
                             u"固件已写入，从第 2 块起的每一块都与固件文件一致，但手柄没有回应保存"
                             u"固件头的请求，因此第 0 块和第 1 块未经校验：" +
                                 Replug() + u"，然后重新升级，以校验每一块。"));
}

// A whole sentence with its own full stop, unlike Replug, so it can follow a finished notice.
std::u16string LogLocationSentence(const std::string& logPath) {
  return InUserLanguage(u"The log of this attempt is at " + FromUtf8(logPath) + u".",
                        u"本次升级的日志位于 " + FromUtf8(logPath) + u"。");
}

// Scripts match these strings, so an enumerator may be renamed but its string may not.
// "type-mismatch" is also written out in ImageNotFirmware, and the two must stay equal. "unknown"
// is left for a value outside the listed ones.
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
