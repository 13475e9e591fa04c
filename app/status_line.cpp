#include "app/status_line.h"

#include "app/text_format.h"
#include "app/texts.h"
#include "app/update_ending.h"
#include "platform/utf.h"

namespace halvex {
namespace {

std::u16string Number(uint64_t value) {
  return FromUtf8(std::to_string(value));
}

// What the button waits for after an end.
std::u16string NextStep(bool buttonEnabled) {
  // No closing full stop here: Ended adds the one that fits the language.
  return buttonEnabled ? InUserLanguage(u"choose the firmware file", u"请选择固件文件")
                       : InUserLanguage(u"re-plug the controller to update again",
                                        u"重新插入手柄后可再次升级");
}

// A stopped update with the button enabled reads "Stopped: choose the firmware file."; with it
// disabled, the part after the colon asks for a re-plug. The Chinese line takes full-width
// punctuation.
std::u16string Ended(const std::u16string& englishWhat, const std::u16string& chineseWhat,
                     bool buttonEnabled) {
  return InUserLanguage(englishWhat + u": ", chineseWhat + u"：") + NextStep(buttonEnabled) +
         InUserLanguage(u".", u"。");
}

// The few words about a failure.
void FailureWords(const UpdateOutcome& outcome, bool present, std::u16string& english,
                  std::u16string& chinese) {
  if (EraseRefused(outcome)) {
    const EraseUnitPlace place = FailedEraseUnit(outcome);
    english = u"Failed, the erase of unit " + Number(place.unit) + u" of " + Number(place.count) +
              u" was not confirmed";
    chinese = u"失败，第 " + Number(place.unit) + u" 个单元（共 " + Number(place.count) +
              u" 个）的擦除未被确认";
    return;
  }
  if (EndedInErase(outcome)) {
    english = present ? u"Failed while erasing, nothing written"
                      : u"Disconnected while erasing, nothing written";
    chinese = present ? u"擦除时失败，尚未写入" : u"擦除时手柄被断开，尚未写入";
    return;
  }
  switch (outcome.exit) {
    case UpdateExit::kTypeMismatch:
      english = u"Not started, the image is for another product";
      chinese = u"未开始，固件适用于其他产品";
      return;
    case UpdateExit::kNoFlashInfo:
      english = present ? u"Failed, the controller did not tell its flash layout"
                        : u"Disconnected before telling its flash layout";
      chinese = present ? u"失败，手柄没有告知闪存布局" : u"告知闪存布局前手柄被断开";
      return;
    case UpdateExit::kInvalidLayout:
      english = u"Not started, the image does not fit this controller";
      chinese = u"未开始，固件与此手柄不符";
      return;
    case UpdateExit::kWriteFailed:
      english = present ? u"Failed while writing, firmware incomplete"
                        : u"Disconnected while writing, firmware incomplete";
      chinese = present ? u"写入失败，固件不完整" : u"写入时手柄被断开，固件不完整";
      return;
    case UpdateExit::kVerifyNoAnswer:
      english = present ? u"Failed, a block check got no answer" : u"Disconnected while checking";
      chinese = present ? u"失败，闪存块校验没有回应" : u"校验时手柄被断开";
      return;
    case UpdateExit::kVerifyMismatch:
      english = u"Failed, flash block " + Number(outcome.block) + u" differs from the image";
      chinese = u"失败，闪存块 " + Number(outcome.block) + u" 与固件文件不一致";
      return;
    case UpdateExit::kStopped:
      english = u"Stopped";
      chinese = u"已停止";
      return;
    case UpdateExit::kCompleted:
      break;
  }
  english = u"Done";
  chinese = u"完成";
}

}  // namespace

std::u16string NoControllerStatus() {
  return InUserLanguage(u"No controller: hold LB + RB while plugging the cable in.",
                        u"未找到手柄：按住 LB + RB 插入 USB 数据线。");
}

std::u16string SilentControllerStatus() {
  return InUserLanguage(u"The controller does not answer: re-plug it holding LB + RB.",
                        u"手柄没有回应：请按住 LB + RB 重新插入。");
}

std::u16string UnsupportedTypeStatus(uint16_t type) {
  // Padded to four digits, so type 0x1e shows as 0x001e.
  const std::u16string hex = FromUtf8(HexId(type));
  return InUserLanguage(
      u"Controller type " + hex + u" is not supported: check it is the right one.",
      u"手柄类型 " + hex + u" 不受支持：请确认手柄型号正确。");
}

// `fix` is appended to either wording unchanged, so it must already be in the user's language and
// bring its own closing punctuation.
std::u16string NotOpenableStatus(const std::u16string& fix) {
  return InUserLanguage(u"This user may not open the controller: ", u"当前用户无权打开手柄：") +
         fix;
}

std::u16string ProbingStatus() {
  return InUserLanguage(u"Controller found: asking its type...", u"已找到手柄：正在询问类型...");
}

std::u16string ReadyStatus() {
  return InUserLanguage(u"Controller ready: click USB_Update and choose the firmware file.",
                        u"手柄已就绪：点击升级按钮，选择固件文件。");
}

// After one of several controllers leaves, the dialog recognises this line by building it again
// with the old count and comparing. Anything variable besides the count would break that test.
std::u16string ManyControllersStatus(size_t count) {
  const std::u16string number = Number(count);
  return InUserLanguage(
      number + u" controllers: the first one found is updated; unplug the others.",
      u"已连接 " + number + u" 个手柄：只升级找到的第一个，请拔下其他手柄。");
}

// Called for every phase report, once per chunk while writing. The dialog drops a text equal to
// the last one, so the coarseness of the text sets how often the window changes.
std::u16string PhaseStatus(const UpdatePhase& phase) {
  switch (phase.kind) {
    case UpdatePhase::Kind::kFlashInfo:
      return InUserLanguage(u"Reading the controller's flash layout...", u"正在读取闪存布局...");
    case UpdatePhase::Kind::kErase: {
      // The index starts at 0 and the user's count at 1: index 0 of 4 reads "unit 1 of 4".
      const std::u16string unit = Number(phase.index + 1);
      const std::u16string count = Number(phase.count);
      return InUserLanguage(u"Erasing unit " + unit + u" of " + count + u"...",
                            u"正在擦除第 " + unit + u" 个单元，共 " + count + u" 个...");
    }
    case UpdatePhase::Kind::kWrite: {
      // Widened to 64 bits before multiplying, so a large index cannot wrap, and a count of 0
      // gives 0 instead of a division by zero. Rounded down: index 50 of 200 gives 25, index 199
      // gives 99, so 100 is not shown while the index is below the count.
      const uint64_t percent = phase.count == 0 ? 0 : uint64_t{phase.index} * 100 / phase.count;
      return InUserLanguage(u"Writing " + Number(percent) + u" %...",
                            u"正在写入 " + Number(percent) + u" %...");
    }
    case UpdatePhase::Kind::kVerify: {
      // Blocks 2 and up come first, blocks 0 and 1 after the image head was saved.
      const uint32_t place = phase.index >= 2 ? phase.index - 1 : phase.count - 1 + phase.index;
      // With 8 blocks, indexes 2 to 7 give places 1 to 6, then index 0 gives 8 - 1 + 0 = 7 and
      // index 1 gives 8. The number shown thus rises steadily although the block index jumps back.
      const std::u16string check = Number(place);
      const std::u16string count = Number(phase.count);
      return InUserLanguage(u"Verifying block " + check + u" of " + count + u"...",
                            u"正在校验第 " + check + u" 块，共 " + count + u" 块...");
    }
    case UpdatePhase::Kind::kSaveHead:
      return InUserLanguage(u"Saving the image head...", u"正在保存固件头...");
    case UpdatePhase::Kind::kClosing:
      break;
  }
  // Serves kClosing and a kind without a case of its own, so the line is never empty.
  return InUserLanguage(u"Closing the update, a few seconds...", u"正在结束升级，请稍候...");
}

std::u16string CompletedStatus(bool everyBlockCompared) {
  // Both completed endings pass false for the button, so the next step shown is to re-plug, even
  // when some blocks went uncompared.
  if (!everyBlockCompared) {
    return Ended(u"Written, not fully verified", u"已写入，未完全校验", false);
  }
  return Ended(u"Done, every block matches", u"完成，所有块均一致", false);
}

// The flags describe the moment of the call: the dialog searches for the controller again and
// reads the button's state just before.
std::u16string FailedStatus(const UpdateOutcome& outcome, bool controllerPresent,
                            bool buttonEnabled) {
  std::u16string english;
  std::u16string chinese;
  FailureWords(outcome, controllerPresent, english, chinese);
  return Ended(english, chinese, buttonEnabled);
}

// The dialog sets this after its presence check has already written the line for a missing
// controller, and so replaces that text.
std::u16string UnpluggedWhileChoosingStatus() {
  return InUserLanguage(u"The controller was unplugged: nothing was started.",
                        u"手柄已被拔下：未开始升级。");
}

}  // namespace halvex
