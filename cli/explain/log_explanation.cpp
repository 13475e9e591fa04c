/*
 * Feeds a saved update log to UpdateLogReader in pieces and turns the summary it gathers into an
 * account of how the update went, as text or JSON. ReadUpdateLog has to succeed first, since it
 * fills the UpdateLogSummary that the rest only reads. PastOpen, Started and LayoutTold infer the
 * steps reached from the traces of later ones, so a log with lost lines still gives a coherent
 * account. EndingOf asks them from the earliest step to the latest, and both ExplanationText and
 * ExplanationJson take their ending from it.
 */
#include "cli/explain/log_explanation.h"

#include <algorithm>

#include "app/text_format.h"
#include "app/texts.h"
#include "platform/file.h"
#include "platform/hex_text.h"
#include "platform/utf.h"

namespace halvex {
namespace {

// Size of the read buffer, which stays the same however long the log is.
constexpr size_t kReadPiece = 64 * 1024;
// Transfer puts "(erase)" after this command in its list of answers to other requests.
constexpr uint32_t kEraseCommand = 0x0004;

// Keeps only the low 32 bits of `value`, which suits offsets, sizes and ids; the running counters
// go through Count instead.
std::u16string Hex(uint64_t value) {
  return FromUtf8(HexId(static_cast<uint32_t>(value)));
}

std::u16string Count(uint64_t value) {
  return FromUtf8(std::to_string(value));
}

// "1 chunk", "2 chunks": English counts; the Chinese texts need no plural.
std::u16string Counted(uint64_t value, std::u16string_view one, std::u16string_view many) {
  return Count(value) + u" " + std::u16string(value == 1 ? one : many);
}

// `count` is an upper limit: an answer shorter than that is printed whole, and nothing past its
// end is read.
std::u16string Bytes(const std::vector<uint8_t>& bytes, size_t count) {
  return FromUtf8(HexBytes(bytes.data(), std::min(count, bytes.size()), ' '));
}

// The path goes in front of the sentence, so `english` and `chinese` must begin with the words
// that follow a file name ("is empty ..."). All refusals of ReadUpdateLog come through here and
// share one exit code and one name; only the sentence tells them apart.
Failure Unreadable(const std::string& path, const std::u16string& english,
                   const std::u16string& chinese) {
  const std::u16string named = FromUtf8(path);
  return {ExitCode::kBadInput,
          "log-unreadable",
          {},
          InUserLanguage(named + u" " + english, named + u" " + chinese)};
}

// `problem.line` matters only for the kinds whose sentence names a line; ReadUpdateLog passes 0
// with kTooLarge. The switch has no default, so a compiler can warn about a Kind that is added and
// not handled.
Failure Problem(const std::string& path, const UpdateLogProblem& problem) {
  const std::u16string line = Count(problem.line);
  switch (problem.kind) {
    case UpdateLogProblem::Kind::kEmpty:
      return Unreadable(path, u"is empty: an update log begins with the bytes FF FE.",
                        u"是空文件：升级日志以字节 FF FE 开头。");
    case UpdateLogProblem::Kind::kNotUtf16:
      return Unreadable(path,
                        u"is not an update log: it does not begin with FF FE, the mark of the "
                        u"UTF-16 text that update logs are.",
                        u"不是升级日志：它不以 FF FE（升级日志所用的 UTF-16 文本的标记）开头。");
    case UpdateLogProblem::Kind::kCutShort:
      return Unreadable(
          path,
          u"is cut short: line " + line +
              u" ends in the middle. Ask for the whole file (copy 1.txt after "
              u"the program has ended).",
          u"不完整：第 " + line + u" 行在中途结束。请索取完整的文件（在程序结束后复制 1.txt）。");
    case UpdateLogProblem::Kind::kNotAnUpdateLog:
      return Unreadable(
          path,
          u"is not an update log: line " + line + u" is none of the lines that an update writes.",
          u"不是升级日志：第 " + line + u" 行不是升级时写入的任何一行。");
    case UpdateLogProblem::Kind::kTooLarge:
      break;
  }
  // The size in this sentence is plain text, not derived from UpdateLogReader::kMaxLogBytes, so
  // the two have to change together.
  return Unreadable(path, u"is larger than any update log (1 GiB), so it is not read.",
                    u"比任何升级日志都大（1 GiB），因此不予读取。");
}

// A log whose first texts could not be written (a full disk) lacks their lines, and a line of
// a later step still shows that the earlier steps were passed.
bool PastOpen(const UpdateLogSummary& s) {
  // One trace is enough: with the opened line lost but frames at 3, this is still true.
  return s.imageOpened || s.headShort || s.checksumRead || s.started || s.otherProductPid ||
         s.fileContent || s.frames > 0 || s.writeFailed || s.writeSucceeded;
}

// The update sequence began: the image-truncated line alone comes from before it.
bool Started(const UpdateLogSummary& s) {
  // A refused product counts as started too, so Steps lists the start of the update for it.
  return s.started || s.otherProductPid || (s.fileContent && !s.imageTruncatedBody) ||
         s.frames > 0 || s.eraseFailedOffset || s.writeFailed || s.writeSucceeded;
}

// The controller told its flash layout: the erase and the transfer come only after it.
bool LayoutTold(const UpdateLogSummary& s) {
  // An erase failure or a frame is proof enough, so a lost flash-info line does not make EndingOf
  // report kNoFlashInfo for an update that got further.
  return s.flashInfoAnswered || s.frames > 0 || s.eraseFailedOffset || s.writeFailed ||
         s.writeSucceeded;
}

// Lines of earlier steps are missing before those of later ones: texts that could not be
// written while the update went on.
bool LinesMissing(const UpdateLogSummary& s) {
  // Each clause sets a step that was reached against the line it should have left. With frames at
  // 5 and `started` false, Started is true by the frames, so the start line must have been lost. A
  // log that never got past opening gives false here, and EndingOf has endings of its own for it.
  return PastOpen(s) &&
         (!s.openLine || !s.imageOpened || (Started(s) && (!s.checksumRead || !s.started)) ||
          (LayoutTold(s) && !s.fileContent));
}

// A total that is absent or 0 never counts as complete; otherwise 0 acknowledged bytes of 0 would
// pass. With a total of 0x8000, 32768 acknowledged bytes are complete and 32767 are not.
bool TransferComplete(const UpdateLogSummary& s) {
  return s.total && *s.total > 0 && s.bytesAcknowledged >= *s.total;
}

// Sets just the two fields that a log can supply. Without a refused product the pid is
// gamepad_type, the type that the image check accepts; a missing fileContent becomes 0.
kv_firmware_header HeaderOf(const UpdateLogSummary& s) {
  kv_firmware_header header;
  header.fileContent = s.fileContent.value_or(0);
  header.pid = s.otherProductPid.value_or(gamepad_type);
  return header;
}

// Puts the summary into the form that UpdateFailure takes, with 0 for what the log lacks. An
// eraseFailedOffset of 0 is therefore ambiguous by itself: eraseFailed tells a failure of the
// first unit from no failure. bytesWritten takes the acknowledged bytes, so a chunk that was sent
// but not confirmed does not count.
UpdateOutcome OutcomeOf(const UpdateLogSummary& s, UpdateExit exit) {
  UpdateOutcome outcome;
  outcome.exit = exit;
  outcome.eraseStarted = LayoutTold(s);
  outcome.eraseFailed = s.eraseFailedOffset.has_value();
  outcome.eraseFailedOffset = s.eraseFailedOffset.value_or(0);
  outcome.eraseUnitSize = s.eraseUnitSize;
  outcome.bytesWritten = static_cast<uint32_t>(s.bytesAcknowledged);
  outcome.total = s.total.value_or(0);
  return outcome;
}

// Adds the steps in the order of the update, by the inferring predicates, so a step is named even
// when its own line was lost. The first one is unconditional because ExplanationText calls this
// only for logs that got past opening.
std::u16string Steps(const UpdateLogSummary& s) {
  std::u16string steps =
      InUserLanguage(u"Steps reached: the image file was opened", u"到达的步骤：打开了固件文件");
  if (s.checksumRead || Started(s)) steps += InUserLanguage(u", its head read", u"，读取了固件头");
  if (Started(s)) steps += InUserLanguage(u", the update started", u"，开始升级");
  if (LayoutTold(s))
    steps += InUserLanguage(u", the controller told its flash layout", u"，手柄告知了闪存布局");
  // An invalid layout ends the update before the erase, so the erase is not listed although the
  // layout was told.
  if (LayoutTold(s) && !s.invalidLayout) steps += InUserLanguage(u", erase", u"，擦除");
  if (s.frames > 0) steps += InUserLanguage(u", transfer", u"，传输");
  // Rests on the success line alone: a log that ends right after its last acknowledged chunk does
  // not list verification.
  if (s.writeSucceeded) steps += InUserLanguage(u", verification", u"，校验");
  return steps + InUserLanguage(u".", u"。");
}

// A refused image is described by its product type alone; otherwise the text grows with what the
// log holds, first the head length, then the update area.
std::u16string Image(const UpdateLogSummary& s) {
  if (s.otherProductPid) {
    return InUserLanguage(u"Image: made for product type " + Hex(*s.otherProductPid) +
                              u", not for this controller's " + Hex(gamepad_type) + u".",
                          u"固件：适用于产品类型 " + Hex(*s.otherProductPid) +
                              u"，而不是此手柄的 " + Hex(gamepad_type) + u"。");
  }
  // The log holds no product type but the one it refused; a head length shows that the head
  // was read and passed its product check.
  if (!s.fileContent) {
    return InUserLanguage(u"Image: the log holds nothing of its head.",
                          u"固件：日志中没有它的头部信息。");
  }
  std::u16string image =
      InUserLanguage(u"Image: product type " + Hex(gamepad_type) + u", body of " +
                         Hex(*s.fileContent) + u" bytes (fileContent)",
                     u"固件：产品类型 " + Hex(gamepad_type) + u"，内容 " + Hex(*s.fileContent) +
                         u" 字节（fileContent）");
  if (s.total) {
    const std::u16string area = Hex(*s.total);
    // The update area is the end of the body, so its start is the difference of the two: a body of
    // 0x10000 bytes with an area of 0xC000 starts at 0x4000. The comparison keeps the unsigned
    // subtraction from wrapping round when the area is larger than the body; the offset is then
    // left out.
    image += s.fileContent && *s.fileContent >= *s.total
                 ? InUserLanguage(u", update area of " + area + u" bytes from body offset " +
                                      Hex(*s.fileContent - *s.total),
                                  u"，升级区域 " + area + u" 字节，从内容偏移 " +
                                      Hex(*s.fileContent - *s.total) + u" 开始")
                 : InUserLanguage(u", update area of " + area + u" bytes",
                                  u"，升级区域 " + area + u" 字节");
  }
  return image + InUserLanguage(u".", u"。");
}

// Without a failed offset this says that every unit was acknowledged, a conclusion from silence.
// Call it only when the layout was told and accepted, as ExplanationText does.
std::u16string Erase(const UpdateLogSummary& s) {
  if (s.eraseFailedOffset) {
    // Units are counted from offset 0 upwards, so the division gives how many came before the
    // failed one: offset 0x3000 with units of 0x1000 gives 3. A unit size of 0 gives 0 rather than
    // a division by zero.
    const uint64_t before = s.eraseUnitSize == 0 ? 0 : *s.eraseFailedOffset / s.eraseUnitSize;
    // The English phrase brings its own verb, since "was" or "were" depends on the count; the
    // Chinese text takes the bare number.
    const std::u16string acknowledged = before == 0 ? std::u16string(u"no unit before it was")
                                        : before == 1
                                            ? std::u16string(u"the 1 unit before it was")
                                            : u"the " + Count(before) + u" units before it were";
    return InUserLanguage(u"Erase: the erase unit at offset " + Hex(*s.eraseFailedOffset) +
                              u" (units of " + Hex(s.eraseUnitSize) + u" bytes) went unanswered; " +
                              acknowledged +
                              u" acknowledged, and the transfer was still "
                              u"attempted.",
                          u"擦除：偏移 " + Hex(*s.eraseFailedOffset) + u" 处的擦除单元（每单元 " +
                              Hex(s.eraseUnitSize) + u" 字节）没有回应；之前的 " + Count(before) +
                              u" 个单元已确认，仍尝试了传输。");
  }
  return InUserLanguage(
      u"Erase: every erase unit was acknowledged (the log names only an erase that fails).",
      u"擦除：每个擦除单元都已确认（日志只记录失败的擦除）。");
}

// The line of totals is unconditional; the lines after it appear only when their counters or
// offsets show trouble, so a smooth transfer stays one line. A missing total is printed as 0.
std::u16string Transfer(const UpdateLogSummary& s) {
  std::u16string text = InUserLanguage(
      u"Transfer: " + Counted(s.chunks, u"chunk", u"chunks") + u" sent in " +
          Counted(s.frames, u"frame", u"frames") + u", " + Count(s.chunksAcknowledged) +
          u" acknowledged (" + Count(s.bytesAcknowledged) + u" of " + Count(s.total.value_or(0)) +
          u" bytes).",
      u"传输：发送了 " + Count(s.chunks) + u" 个数据块，共 " + Count(s.frames) + u" 帧，其中 " +
          Count(s.chunksAcknowledged) + u" 个已确认（" + Count(s.bytesAcknowledged) + u" / " +
          Count(s.total.value_or(0)) + u" 字节）。");
  if (s.resentChunks > 0) {
    std::u16string list;
    for (const auto& [offset, times] : s.resent) {
      list += (list.empty() ? u"" : u", ") + Hex(offset) +
              InUserLanguage(u" (" + Count(times) + u"×)", u"（" + Count(times) + u" 次）");
    }
    // `resentChunks` counts them all, while `resent` may hold fewer entries. With 40 chunks resent
    // and 32 entries listed, the ellipsis stands for the other 8.
    if (s.resentChunks > s.resent.size()) list += u", …";
    // The words after the noun go through Counted with it, so that 1 gives "chunk, at offset" and
    // 2 gives "chunks, at offsets".
    text += InUserLanguage(
        u"\nResent: " + Counted(s.resentChunks, u"chunk, at offset ", u"chunks, at offsets ") +
            list + u".",
        u"\n重发：" + Count(s.resentChunks) + u" 个数据块，偏移 " + list + u"。");
  }
  if (s.unacknowledgedOffset) {
    text += InUserLanguage(
        u"\nNever acknowledged: the chunk at offset " + Hex(*s.unacknowledgedOffset) + u".",
        u"\n始终未确认：偏移 " + Hex(*s.unacknowledgedOffset) + u" 处的数据块。");
  }
  if (s.framesNotWritten > 0) {
    text += InUserLanguage(u"\nFrames that could not be sent (the controller had gone): " +
                               Count(s.framesNotWritten) + u".",
                           u"\n无法发送的帧（手柄已断开）：" + Count(s.framesNotWritten) + u"。");
  }
  // The number of reads alone does not bring up this line; it takes a timeout or an answer that
  // did not fit.
  if (s.readsTimedOut > 0 || s.otherAnswers > 0 || s.wrongLeadAnswers > 0) {
    std::u16string commands;
    // Grouped by command: an erase answer that came twice is shown as the command's number, then
    // "(erase) ×2". With no groups the brackets are left out as well.
    for (const auto& [command, times] : s.otherAnswerCommands) {
      commands += (commands.empty() ? u"" : u", ") + Hex(command) +
                  (command == kEraseCommand ? InUserLanguage(u" (erase)", u"（擦除）") : u"") +
                  u" ×" + Count(times);
    }
    text += InUserLanguage(u"\nReads: " + Count(s.reads) + u", " + Count(s.readsTimedOut) +
                               u" timed out; " + Counted(s.otherAnswers, u"answer", u"answers") +
                               u" to another request" +
                               (commands.empty() ? u"" : u" (" + commands + u")") + u", " +
                               Count(s.wrongLeadAnswers) + u" with wrong lead bytes.",
                           u"\n读取：" + Count(s.reads) + u" 次，其中 " + Count(s.readsTimedOut) +
                               u" 次超时；" + Count(s.otherAnswers) + u" 个回答针对其他请求" +
                               (commands.empty() ? u"" : u"（" + commands + u"）") + u"，" +
                               Count(s.wrongLeadAnswers) + u" 个回答的前导字节错误。");
  }
  return text;
}

// Gives an empty text when the log holds no frame, and ExplanationText then leaves the paragraph
// out. Otherwise it follows the last frame as far as the log does: sent or not, read or not,
// answered or not.
std::u16string LastExchange(const UpdateLogSummary& s) {
  if (s.lastFrame.empty()) return {};
  // The offset is in bytes 13 to 16 of the frame, lowest byte first: 00 10 00 00 gives 0x1000. A
  // frame that is not empty must therefore have at least 17 bytes.
  const uint32_t offset = static_cast<uint32_t>(s.lastFrame[13] | s.lastFrame[14] << 8 |
                                                s.lastFrame[15] << 16 | s.lastFrame[16] << 24);
  std::u16string text = InUserLanguage(u"Last exchange: the chunk at offset " + Hex(offset),
                                       u"最后一次交换：偏移 " + Hex(offset) + u" 处的数据块");
  // A send result of 0 means that the frame did not go out, so this comes before any look at the
  // read status.
  if (s.lastSendResult == 0u) {
    return text + InUserLanguage(u", whose frame could not be sent.", u"，其帧无法发送。");
  }
  // An absent status and a status of 0 differ: the first means that no read result was logged, the
  // second that an answer came.
  if (!s.lastReadStatus) return text + InUserLanguage(u", sent.", u"，已发送。");
  if (*s.lastReadStatus != 0) {
    return text +
           InUserLanguage(
               u", whose last read brought no answer (status " + Hex(*s.lastReadStatus) + u").",
               u"，最后一次读取没有得到回答（状态 " + Hex(*s.lastReadStatus) + u"）。");
  }
  return text + InUserLanguage(u", answered " + Bytes(s.lastAnswer, 6) + u" ….",
                               u"，回答为 " + Bytes(s.lastAnswer, 6) + u" …。");
}

std::u16string LinesMissingText() {
  return InUserLanguage(
      u"Missing: the log lacks lines of steps before those it holds, texts that could not be "
      u"written (the disk may have been full); the steps are told from the lines that remain.",
      u"缺失：日志缺少其所含步骤之前的步骤的行，这些内容未能写入（磁盘可能已满）；以下步骤根据保留"
      u"的行"
      u"说明。");
}

// The same for every log. The text account ends with it and the JSON carries it as "notInLog", so
// that silence about these things is not taken for proof that they went well.
std::u16string NotInLog() {
  return InUserLanguage(
      u"Not in the log: the pace, the device type, the flash layout's values, the erase "
      u"requests that were answered, the block checks and their results, the request to save "
      u"the image head and the closing request. The message that the program showed at the end "
      u"tells those; a recording (--record) holds every report.",
      u"日志中没有：读取节奏、设备类型、闪存布局的数值、已回应的擦除请求、块校验及其结果、保存固件"
      u"头的"
      u"请求和结束请求。这些由程序结束时显示的消息说明；录制文件（--record）包含每一个报告。");
}

}  // namespace

// `summary` is assigned only after every check has passed; on a failure the caller's value is left
// as it was.
std::optional<Failure> ReadUpdateLog(const std::string& path, UpdateLogSummary& summary) {
  File file;
  if (!file.Open(path, File::Mode::kReadUnshared)) {
    const std::u16string reason = FileErrorReason(file.Error(), file.SystemErrorCode());
    return Unreadable(path, u"cannot be read: " + reason + u".", u"无法读取：" + reason + u"。");
  }
  // Refuses an enormous file before reading any of it. When the size cannot be told, it counts as
  // 0 and the reading goes ahead.
  if (file.Size().value_or(0) > UpdateLogReader::kMaxLogBytes) {
    return Problem(path, {UpdateLogProblem::Kind::kTooLarge, 0});
  }
  UpdateLogReader reader;
  // Feed gets just the bytes that were read, and a read of 0 ends the loop. A piece can end in the
  // middle of a line, so the reader has to carry the rest over to the next one.
  std::vector<uint8_t> piece(kReadPiece);
  while (const size_t read = file.Read(piece.data(), piece.size())) reader.Feed(piece.data(), read);
  // Finish has to follow the last piece: only at the end of the file can a line prove to be cut
  // short.
  if (const std::optional<UpdateLogProblem> problem = reader.Finish()) {
    return Problem(path, *problem);
  }
  summary = reader.Summary();
  return std::nullopt;
}

// A chain of early returns from the earliest step to the latest. The order carries meaning, as
// each test relies on the ones before it having failed; a new ending belongs at the place of its
// step. Endings without a failure are those where the log cannot name one, or where nothing
// failed.
LogEnding EndingOf(const UpdateLogSummary& s) {
  const kv_firmware_header header = HeaderOf(s);
  // Takes the name and the failure from the same UpdateExit, so that the two cannot disagree.
  // `controllerPresent` is false only where the log shows that the controller had gone.
  const auto failed = [&](UpdateExit exit, bool controllerPresent, std::u16string description) {
    return LogEnding{OutcomeName(exit), std::move(description),
                     UpdateFailure(OutcomeOf(s, exit), header, controllerPresent)};
  };
  // PastOpen is asked too because the first line may be the one that was lost: a log without it
  // but with frames goes on to the later tests.
  if (!s.openLine && !PastOpen(s)) {
    return {"no-lines",
            InUserLanguage(
                u"The log holds no line: its first text could not be written (the "
                u"disk may have been full), so the update did not start and nothing "
                u"was sent to the controller; the program said that the log could "
                u"not be created.",
                u"日志中没有任何一行：其第一条内容无法写入（磁盘可能已满），因此升级没有开始，"
                u"没有任何内容发送到手柄；程序提示了无法创建日志。"),
            std::nullopt};
  }
  // Here the open line is present and nothing follows it, which is how a failed open looks.
  if (!PastOpen(s)) {
    return {"image-not-opened",
            InUserLanguage(u"The image file did not open; nothing reached the controller.",
                           u"固件文件未能打开；没有任何内容发送到手柄。"),
            std::nullopt};
  }
  if (s.headShort) {
    return {"image-short",
            InUserLanguage(u"The image is shorter than its head.", u"固件比其头部还短。"),
            ImageShorterThanHead()};
  }
  // Has to come before the test of Started, which disregards fileContent in such a log; otherwise
  // the ending would be "not-started".
  if (s.imageTruncatedBody) {
    return {"image-truncated",
            InUserLanguage(u"The image's body is shorter than its head announces; nothing reached "
                           u"the controller.",
                           u"固件内容比其头部声明的短；没有任何内容发送到手柄。"),
            ImageBodyTruncated(*s.imageTruncatedBody, s.fileContent.value_or(0))};
  }
  // Has to come before the tests of the flash layout: a refused image with no fileContent in its
  // log would otherwise end as "cut-before-flash-info".
  if (s.otherProductPid) {
    return failed(UpdateExit::kTypeMismatch, true,
                  InUserLanguage(u"The image was refused: it is for another product.",
                                 u"固件被拒绝：它适用于其他产品。"));
  }
  if (!Started(s)) {
    return {"not-started",
            InUserLanguage(u"The update did not start after the image was read (it was stopped, "
                           u"or an update was still running).",
                           u"读取固件后升级没有开始（被停止，或仍有升级在进行）。"),
            std::nullopt};
  }
  // fileContent separates this ending from the next. Without it the log stops before the layout
  // was asked for; with it, but with no sign of an answer, the controller stayed silent.
  if (!s.fileContent && !LayoutTold(s)) {
    return {"cut-before-flash-info",
            InUserLanguage(u"The log ends after the update started, before the flash layout was "
                           u"asked for: the program ended there.",
                           u"日志在升级开始后、读取闪存布局之前结束：程序在此处结束。"),
            std::nullopt};
  }
  // Comparing the optional with 0u is true only for a length that is present and 0. An absent one,
  // whose line was lost while later steps left theirs, goes on to the tests below.
  if (!LayoutTold(s) || s.fileContent == 0u) {
    return failed(
        UpdateExit::kNoFlashInfo, true,
        InUserLanguage(u"The controller did not tell its flash layout (the log cannot "
                       u"tell whether it was unplugged); nothing was erased.",
                       u"手柄没有告知闪存布局（日志无法判断它是否被拔出）；未擦除任何内容。"));
  }
  if (s.invalidLayout) {
    return failed(UpdateExit::kInvalidLayout, true,
                  InUserLanguage(u"The image does not fit the controller's flash layout; nothing "
                                 u"was erased.",
                                 u"固件与手柄的闪存布局不符；未擦除任何内容。"));
  }
  // A failure line outranks both the success line and a full count of acknowledged bytes, which
  // are tested later.
  if (s.writeFailed) {
    // A frame that could not be written means the controller had left the bus.
    const bool present = s.lastSendResult != 0u;
    // The same flag picks the description and goes to UpdateFailure, so both speak either of a
    // silent controller or of an unplugged one.
    return failed(UpdateExit::kWriteFailed, present,
                  present ? InUserLanguage(u"A chunk was never acknowledged, and the update ended.",
                                           u"有数据块始终未被确认，升级结束。")
                          : InUserLanguage(u"The controller was unplugged: its frames could no "
                                           u"longer be sent, and the update ended.",
                                           u"手柄被拔出：帧无法再发送，升级结束。"));
  }
  if (s.writeSucceeded) {
    // The success line follows the block checks, but it also ends the log of an update whose
    // blocks 0 and 1 went unchecked (the save-head request unanswered): the two logs are the
    // same, byte for byte.
    return {
        "written",
        InUserLanguage(u"The image was written and every chunk acknowledged (the log ends "
                       u"with the success line). The block checks are not in the log: the "
                       u"program's exit code or its message at the end tells whether every "
                       u"block matched (exit code 0, \"Updated successful!\") or blocks 0 "
                       u"and 1 went unchecked (exit code 6).",
                       u"固件已写入，每个数据块都已确认（日志以成功行结束）。日志中没有块校验：程序"
                       u"的退出码或结束时的消息说明是否每个块都一致（退出码 0，“更新成功!”），"
                       u"还是块 0 和 1 未经校验（退出码 6）。"),
        std::nullopt};
  }
  // Every byte was acknowledged, yet there is neither a failure line nor a success line. Several
  // causes look alike from here, so no failure is attached.
  if (TransferComplete(s)) {
    return {
        "verification",
        InUserLanguage(u"The whole image was sent and acknowledged, and the log ends without "
                       u"the success line: a block check failed (a block differed, went "
                       u"unanswered, or the controller was unplugged), or the update was "
                       u"stopped there. The log holds no block check, so it cannot tell "
                       u"which: the program's message at the end said it. Flash again.",
                       u"整个固件已发送并确认，日志在没有成功行的情况下结束：某个块校验失败（块不"
                       u"一致、没有回应或手柄被拔出），或升级在此处被停止。日志不包含块校验，因此"
                       u"无法判断是哪一种：程序结束时的消息说明了这一点。请重新升级。"),
        std::nullopt};
  }
  // What is left: the layout was told, but the log has no closing line and no full count of
  // acknowledged bytes.
  return failed(UpdateExit::kStopped, true,
                InUserLanguage(u"The log ends in the middle of the transfer without a failure "
                               u"line: the update was stopped, or the program ended there.",
                               u"日志在传输中途结束且没有失败行：升级被停止，或程序在此处结束。"));
}

// Works out the ending first, although it is printed near the end, because it decides which
// paragraphs have anything to say.
std::u16string ExplanationText(const std::string& path, const UpdateLogSummary& s) {
  std::u16string text = InUserLanguage(u"Update log ", u"升级日志 ") + FromUtf8(path) + u"\n";
  const LogEnding ending = EndingOf(s);
  // These two endings have no image and no steps to describe, and Steps would wrongly claim that
  // the image was opened.
  if (ending.name != "image-not-opened" && ending.name != "no-lines") {
    if (LinesMissing(s)) text += LinesMissingText() + u"\n";
    text += Image(s) + u"\n" + Steps(s) + u"\n";
    // Erase reads the lack of a failure as success, so it must not be asked about an update that
    // stopped before the erase.
    if (LayoutTold(s) && !s.invalidLayout) text += Erase(s) + u"\n";
    if (s.frames > 0) text += Transfer(s) + u"\n";
    if (const std::u16string last = LastExchange(s); !last.empty()) text += last + u"\n";
  }
  text += InUserLanguage(u"Ending: ", u"结果：") + ending.description + u"\n";
  if (ending.failure) text += FailureText(*ending.failure) + u"\n";
  return text + NotInLog() + u"\n";
}

// Gives the same findings as the text, with plain numbers where the text has hex. The keys are the
// same for every log except "title" and "message", which depend on a failure being known.
JsonObject ExplanationJson(const std::string& path, const UpdateLogSummary& s) {
  JsonObject json;
  json.String("log", path);
  // Writes null rather than leaving the key out, so that a value the log lacks can be told from a
  // 0.
  const auto optional = [&](std::string_view key, const std::optional<uint32_t>& value) {
    if (value) {
      json.Number(key, *value);
    } else {
      json.Null(key);
    }
  };
  // These come from the predicates and not from the summary's fields of like names, so they stay
  // true when the line of a step was lost; "linesMissing" tells that this may be so.
  json.Bool("linesMissing", LinesMissing(s))
      .Bool("imageOpened", PastOpen(s))
      .Bool("updateStarted", Started(s));
  optional("otherProductPid", s.otherProductPid);
  optional("fileContent", s.fileContent);
  json.Bool("flashLayoutAnswered", LayoutTold(s));
  optional("updateArea", s.total);
  optional("eraseFailedOffset", s.eraseFailedOffset);
  json.Number("chunks", static_cast<int64_t>(s.chunks))
      .Number("frames", static_cast<int64_t>(s.frames))
      .Number("chunksAcknowledged", static_cast<int64_t>(s.chunksAcknowledged))
      .Number("bytesAcknowledged", static_cast<int64_t>(s.bytesAcknowledged))
      .Number("resentChunks", static_cast<int64_t>(s.resentChunks));
  std::vector<JsonObject> resent;
  // There is no ellipsis here: a list shorter than "resentChunks" shows that some chunks are not
  // listed.
  for (const auto& [offset, times] : s.resent) {
    resent.push_back(JsonObject().Number("offset", offset).Number("times", times));
  }
  json.Objects("resent", resent);
  optional("neverAcknowledgedOffset", s.unacknowledgedOffset);
  json.Number("framesNotSent", static_cast<int64_t>(s.framesNotWritten))
      .Number("reads", static_cast<int64_t>(s.reads))
      .Number("readsTimedOut", static_cast<int64_t>(s.readsTimedOut))
      .Number("answersToOtherRequests", static_cast<int64_t>(s.otherAnswers))
      .Number("answersWithWrongLead", static_cast<int64_t>(s.wrongLeadAnswers));
  const LogEnding ending = EndingOf(s);
  json.String("ending", ending.name).String("description", ToUtf8(ending.description));
  if (ending.failure) {
    json.String("title", ToUtf8(ending.failure->title))
        .String("message", ToUtf8(ending.failure->sentence));
  }
  return json.String("notInLog", ToUtf8(NotInLog()));
}

}  // namespace halvex
