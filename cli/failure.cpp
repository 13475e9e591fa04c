/*
 * Builds the Failure values for what can go wrong around a controller and the command line, and
 * turns a Failure into UTF-8 text or JSON. The builders join an exit code, a fixed name, a title
 * and a sentence in the user's language; nothing is printed here. Titles come from the text table
 * by number, or stay empty.
 */
#include "cli/failure.h"

#include "app/text_format.h"
#include "app/texts.h"
#include "hid/node_access_linux.h"
#include "platform/utf.h"

namespace halvex {
namespace {

// This and the next are numbers of entries in the table behind LoadText, and have to change with
// it.
constexpr int kUpdateFailureText = 7;
constexpr int kReplugInUpdateModeText = 11;

Failure Make(ExitCode code, std::string name, std::u16string title, std::u16string sentence) {
  return {code, std::move(name), std::move(title), std::move(sentence)};
}

// Gives an empty text for an empty list.
std::u16string Join(const std::vector<std::string>& items) {
  std::u16string joined;
  for (const std::string& item : items) joined += (joined.empty() ? u"" : u", ") + FromUtf8(item);
  return joined;
}

}  // namespace

std::string FailureTextUtf8(const Failure& failure) {
  return ToUtf8(FailureText(failure));
}

// Adds its keys to what `object` already holds, so a caller can put in fields of its own first.
JsonObject FailureJson(const Failure& failure, JsonObject object) {
  return object.Number("exitCode", ToInt(failure.code))
      .String("outcome", failure.name)
      .String("title", ToUtf8(failure.title))
      .String("message", ToUtf8(failure.sentence));
}

// A clause without capital or full stop, to be set into a longer sentence.
std::u16string LogPathAdvice() {
  return InUserLanguage(u"pass --log with a writable path", u"请用 --log 指定一个可写的路径");
}

// `problem` is UTF-8 and comes without a full stop, which the added hint supplies.
Failure BadArguments(const std::string& problem) {
  return Make(ExitCode::kBadInput, "bad-arguments", {},
              FromUtf8(problem) + u" (see halvex-flash --help).");
}

// 0 means that there was no wait: the sentence then opens without a time and ends by suggesting
// --wait, a hint left out after a wait of, say, 30 s.
Failure NoController(uint32_t waitedSeconds) {
  const std::u16string seconds = FromUtf8(std::to_string(waitedSeconds));
  std::u16string sentence =
      waitedSeconds == 0
          ? InUserLanguage(u"No controller in update mode was found: ",
                           u"没有找到处于升级模式的手柄：")
          : InUserLanguage(u"No controller in update mode appeared within " + seconds + u" s: ",
                           seconds + u" 秒内没有出现处于升级模式的手柄：");
  sentence +=
      InUserLanguage(u"hold LB + RB while plugging it in (the power light blinks), check the cable",
                     u"按住 LB + RB 插入 USB（电源灯闪烁），并检查数据线");
  if (waitedSeconds == 0)
    sentence += InUserLanguage(u", or pass --wait to wait for it", u"，或用 --wait 等待手柄出现");
  // The full stop is added last because the hint may still extend the sentence.
  return Make(ExitCode::kNoController, "no-controller", LoadText(kUpdateFailureText),
              sentence + InUserLanguage(u".", u"。"));
}

// `deniedPaths` should hold at least one path, as the sentence names them right after "Cannot
// open".
Failure ControllerNotOpenable(const std::vector<std::string>& deniedPaths) {
  return Make(ExitCode::kNoController, "controller-not-openable", LoadText(kUpdateFailureText),
              InUserLanguage(u"Cannot open ", u"无法打开 ") + Join(deniedPaths) + u". " +
                  FromUtf8(kUdevRuleFixText));
}

Failure ControllerSilent() {
  return Make(ExitCode::kControllerFailed, "controller-silent", LoadText(kReplugInUpdateModeText),
              InUserLanguage(u"The controller does not answer: unplug the controller, hold LB + RB "
                             u"while plugging it in again (the power light blinks), and retry.",
                             u"手柄没有回应：拔下手柄，按住 LB + RB 重新插入 USB（电源灯闪烁），"
                             u"然后重试。"));
}

Failure ControllerTypeUnsupported(uint16_t type) {
  const std::u16string hex = FromUtf8(HexId(type));
  return Make(ExitCode::kControllerFailed, "unsupported-type", LoadText(kUpdateFailureText),
              InUserLanguage(u"The controller reports device type " + hex +
                                 u", which this updater does not support: check that it is the "
                                 u"right controller, in update mode.",
                             u"手柄报告的设备类型为 " + hex +
                                 u"，本程序不支持：请确认这是正确的手柄，并处于升级模式。"));
}

Failure StoppedBeforeStart() {
  return Make(ExitCode::kStopped, "stopped", {},
              InUserLanguage(u"Stopped before anything was sent to the controller.",
                             u"已在向手柄发送任何内容之前停止。"));
}

}  // namespace halvex
