/*
 * Words the failures of recording and replaying a controller's exchanges. ReplayFailure asks the
 * bus whether the replay strayed and, if so, ReplayDiverged turns the divergence into one sentence
 * with the exchange number and, where they help, the report bytes in hex. Sentences are composed
 * in English and Chinese side by side, and InUserLanguage picks one, so a change to one wording
 * needs the same change in the other.
 */
#include "cli/replay/replay_failures.h"

#include "app/texts.h"
#include "platform/hex_text.h"
#include "platform/utf.h"

namespace halvex {
namespace {

constexpr int kUpdateFailureText = 7;

std::u16string Bytes(const std::vector<uint8_t>& report) {
  return FromUtf8(HexBytes(report.data(), report.size(), ' '));
}

// The first byte where two reports differ, as a phrase ahead of the reports.
std::u16string FirstDifference(const std::vector<uint8_t>& sent,
                               const std::vector<uint8_t>& recorded) {
  // Counts from 0: 02 10 05 against 02 11 05 gives 1. If one report is the beginning of the other,
  // the result is the shorter one's length, the first byte that only the longer one has.
  size_t at = 0;
  while (at < sent.size() && at < recorded.size() && sent[at] == recorded[at]) ++at;
  const std::u16string offset = FromUtf8(std::to_string(at));
  return InUserLanguage(u"they differ first at byte " + offset,
                        u"两者最早在第 " + offset + u" 字节不同");
}

}  // namespace

Failure RecordingNotCreated(const std::string& path, FileError error, int systemErrorCode) {
  const std::u16string named = FromUtf8(path);
  const std::u16string reason = FileErrorReason(error, systemErrorCode);
  return {ExitCode::kBadInput, "recording-not-created", LoadText(kUpdateFailureText),
          InUserLanguage(u"The recording " + named + u" cannot be created: " + reason +
                             u". Pass --record with a writable path.",
                         u"无法创建录制文件 " + named + u"：" + reason +
                             u"。请用 --record 指定一个可写的路径。")};
}

// Gives plain UTF-8 text rather than a Failure, so it carries no exit code of its own.
std::string RecordingIncompleteSentence(const std::string& path) {
  const std::u16string named = FromUtf8(path);
  return ToUtf8(
      InUserLanguage(u"Part of the recording " + named +
                         u" could not be written (the disk may be full), so it is incomplete.",
                     u"录制文件 " + named + u" 有部分内容无法写入（磁盘可能已满），录制不完整。"));
}

// Each case leaves in `what` a phrase without a final stop, since the closing sentence puts its
// own lead-in before it and the stop after it.
Failure ReplayDiverged(const ReplayDivergence& divergence) {
  using Kind = ReplayDivergence::Kind;
  const std::u16string exchange = FromUtf8(std::to_string(divergence.exchange));
  const std::u16string sent = Bytes(divergence.sent);
  const std::u16string recorded = Bytes(divergence.recorded);
  std::u16string what;
  switch (divergence.kind) {
    // Both reports exist here, so this is the one case that also points to the first differing
    // byte.
    case Kind::kOtherReport:
      what = InUserLanguage(u"at exchange " + exchange + u" the program sent " + sent +
                                u", where the recording holds " + recorded + u"; ",
                            u"在第 " + exchange + u" 次交换时程序发送了 " + sent +
                                u"，而录制中是 " + recorded + u"；") +
             FirstDifference(divergence.sent, divergence.recorded);
      break;
    case Kind::kWriteForRead:
      what = InUserLanguage(
          u"at exchange " + exchange + u" the program sent " + sent +
              u", where the recording holds another read of an answer",
          u"在第 " + exchange + u" 次交换时程序发送了 " + sent + u"，而录制中此处应再读取一次回答");
      break;
    // The program sent nothing at this point, so just the recorded report is shown.
    case Kind::kReadForWrite:
      what = InUserLanguage(
          u"the program read an answer where the recording holds exchange " + exchange +
              u", which sends " + recorded,
          u"程序读取了回答，而录制中此处是第 " + exchange + u" 次交换，发送 " + recorded);
      break;
    case Kind::kRecordingEnded:
      what = InUserLanguage(
          u"the recording ends after exchange " + exchange + u", but the program went on",
          u"录制在第 " + exchange + u" 次交换后结束，但程序还在继续");
      // The sent report is empty when there is none to show, and the phrase then ends at "went
      // on". With exchange 12 and a report 05 01 it reads "the recording ends after exchange 12,
      // but the program went on and sent 05 01".
      if (!divergence.sent.empty())
        what += InUserLanguage(u" and sent " + sent, u"，并发送了 " + sent);
      break;
    case Kind::kProgramEnded:
      what = InUserLanguage(
          u"the program ended after exchange " + exchange + u", while the recording goes on",
          u"程序在第 " + exchange + u" 次交换后结束，而录制还在继续");
      // Likewise, the recorded report is added only if there is one.
      if (!divergence.recorded.empty())
        what += InUserLanguage(u" with " + recorded, u"：" + recorded);
      break;
    case Kind::kRecordingDamaged:
      // The detail follows "the recording" directly, so it has to read as the rest of that clause.
      // It is the same text in both languages.
      what = InUserLanguage(u"the recording " + FromUtf8(divergence.detail),
                            u"录制文件已损坏（" + FromUtf8(divergence.detail) + u"）");
      break;
  }
  // The title stays empty, unlike that of RecordingNotCreated, so the sentence has to stand by
  // itself.
  return {ExitCode::kBadInput,
          "replay-diverged",
          {},
          InUserLanguage(u"The replay differs from the recording: " + what + u".",
                         u"回放与录制不一致：" + what + u"。")};
}

std::optional<Failure> ReplayFailure(DeviceBus* bus) {
  // No bus and a bus without a divergence give the same null, so the caller goes on with the
  // update's own ending.
  if (bus == nullptr) return std::nullopt;
  const std::optional<ReplayDivergence> divergence = bus->Divergence();
  if (!divergence) return std::nullopt;
  return ReplayDiverged(*divergence);
}

}  // namespace halvex
