/*
 * Builds the failures a run can end with and renders them as UTF-8 text or JSON fields. Each
 * builder here fills in an exit code, a fixed name, a title that may be empty, and a sentence,
 * mostly in the user's language. The name does not change with the language, and IsRefusal
 * compares it, so it is an identifier rather than wording. Nothing is printed here; callers get
 * values.
 */
#include "cli/views/failure.h"

#include "app/texts.h"
#include "platform/utf.h"

namespace halvex {
namespace {

constexpr int kUpdateFailureText = 7;
constexpr int kReplugInUpdateModeText = 11;

Failure Make(ExitCode code, std::string name, std::u16string title, std::u16string sentence) {
  return {code, std::move(name), std::move(title), std::move(sentence)};
}

// Puts the separator before each item but the first: two paths a and b give "a, b", and an empty
// list gives an empty string.
std::u16string Join(const std::vector<std::string>& items) {
  std::u16string joined;
  for (const std::string& item : items) joined += (joined.empty() ? u"" : u", ") + FromUtf8(item);
  return joined;
}

}  // namespace

// Recognizes the two titles by comparing loaded texts, so a failure with another title keeps it.
// The failure is taken by value, and the caller's own stays as it was.
Failure Untitled(Failure failure) {
  if (failure.title == LoadText(kUpdateFailureText) ||
      failure.title == LoadText(kReplugInUpdateModeText)) {
    failure.title.clear();
  }
  return failure;
}

std::string FailureTextUtf8(const Failure& failure) {
  return ToUtf8(FailureText(failure));
}

// Adds to the fields already in `object`, so a caller can put its own ahead of these four.
JsonObject FailureJson(const Failure& failure, JsonObject object) {
  return object.Number("exitCode", ToInt(failure.code))
      .String("outcome", failure.name)
      .String("title", ToUtf8(failure.title))
      .String("message", ToUtf8(failure.sentence));
}

// A clause without capital or full stop, to be set inside a longer sentence.
std::u16string LogPathAdvice() {
  return InUserLanguage(u"pass --log with a writable path", u"请用 --log 指定一个可写的路径");
}

// The problem is put in as given and the hint is English in either language.
Failure BadArguments(const std::string& problem) {
  return Make(ExitCode::kBadInput, "bad-arguments", {},
              FromUtf8(problem) + u" (see halvex-flash --help).");
}

// Zero means that no waiting was asked for. A wait of 30 says "appeared within 30 s", while 0 says
// "was found" and also suggests --wait, which would be idle advice to someone who has just waited.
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
  // The stop is added last because the --wait advice may or may not come before it.
  return Make(ExitCode::kNoController, "no-controller", LoadText(kUpdateFailureText),
              sentence + InUserLanguage(u".", u"。"));
}

// `fix` follows the full stop and ends the message, so it has to be a whole sentence with its own
// punctuation.
Failure ControllerNotOpenable(const std::vector<std::string>& deniedPaths, const std::string& fix) {
  return Make(
      ExitCode::kNoController, "controller-not-openable", LoadText(kUpdateFailureText),
      InUserLanguage(u"Cannot open ", u"无法打开 ") + Join(deniedPaths) + u". " + FromUtf8(fix));
}

// Each reason is a clause that is set after a colon in the final sentence, so it has no capital or
// stop of its own.
Failure BadDevice(const std::string& device, const DeviceFault& fault) {
  std::u16string reason;
  switch (fault.kind) {
    case DeviceFault::Kind::kMissing:
      reason = InUserLanguage(u"nothing exists at that path", u"该路径不存在");
      break;
    case DeviceFault::Kind::kNotHid:
      reason =
          InUserLanguage(u"it is not a HID interface of this system", u"它不是本系统的 HID 接口");
      break;
    case DeviceFault::Kind::kNotSocket:
      reason =
          InUserLanguage(u"it is not a SOCK_SEQPACKET socket", u"它不是 SOCK_SEQPACKET 套接字");
      break;
    case DeviceFault::Kind::kNotListening:
      reason = InUserLanguage(u"no program listens on that socket", u"没有程序在该套接字上监听");
      break;
    case DeviceFault::Kind::kDenied:
      reason = InUserLanguage(u"this user may not open it", u"没有打开它的权限");
      break;
    case DeviceFault::Kind::kUnsupported:
      reason = InUserLanguage(u"controllers played over a socket are available on Linux only",
                              u"通过套接字模拟的手柄只能在 Linux 上使用");
      break;
    // The one kind that shows systemErrorCode; the others are explained by their words alone.
    case DeviceFault::Kind::kOther:
      reason = InUserLanguage(u"system error ", u"系统错误 ") +
               FromUtf8(std::to_string(fault.systemErrorCode));
      break;
  }
  const std::u16string named = FromUtf8(device);
  return Make(ExitCode::kBadInput, "bad-device", LoadText(kUpdateFailureText),
              InUserLanguage(u"--device " + named + u" is not a device: " + reason +
                                 u". Name a device path that halvex-flash list shows, or virtual.",
                             u"--device " + named + u" 不是设备：" + reason +
                                 u"。请指定 halvex-flash list 列出的设备路径，或 virtual。"));
}

// Holds only while nothing has been sent to the controller, as the sentence promises just that.
Failure StoppedBeforeStart() {
  return Make(ExitCode::kStopped, "stopped", {},
              InUserLanguage(u"Stopped before anything was sent to the controller.",
                             u"已在向手柄发送任何内容之前停止。"));
}

// English needs two forms: 1 gives "1 text could not", 3 gives "3 texts could not". The Chinese
// sentence serves any number.
std::string LogIncompleteSentence(uint32_t lostWrites, const std::string& logPath) {
  return ToUtf8(
      InUserLanguage(FromUtf8(std::to_string(lostWrites)) +
                         (lostWrites == 1 ? u" text could not be written to the update log at "
                                          : u" texts could not be written to the update log at ") +
                         FromUtf8(logPath) + u" (the disk may be full), so it is incomplete.",
                     u"有 " + FromUtf8(std::to_string(lostWrites)) + u" 条内容无法写入升级日志 " +
                         FromUtf8(logPath) + u"（磁盘可能已满），日志不完整。"));
}

}  // namespace halvex
