#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvex {

// What an update log holds, gathered while it streams past: never more than one line in
// memory, and a bounded list of resent chunks, so that any log is read in bounded memory.
struct UpdateLogSummary {
  // The steps, as far as the log got.
  bool openLine = false;     // the open line: the log's first text
  bool imageOpened = false;  // the open-success line
  bool headShort = false;    // the head-mismatch text: fewer than the head's 28 bytes
  bool checksumRead = false;
  bool started = false;
  std::optional<uint32_t> otherProductPid;     // the type-mismatch line
  std::optional<uint32_t> imageTruncatedBody;  // this program's line: body shorter than its head
  std::optional<uint32_t> fileContent;         // the flash-info line
  bool flashInfoAnswered = false;
  bool invalidLayout = false;                 // this program's line: no update area to write
  std::optional<uint32_t> updateStart;        // from the invalid-layout line
  std::optional<uint32_t> eraseFailedOffset;  // the erase-failure line
  uint32_t eraseUnitSize = 0;                 // known only from the erase-failure line
  bool writeFailed = false;                   // the write-failure line
  bool writeSucceeded = false;                // the write-success line

  // The transfer.
  std::optional<uint32_t> total;  // the update area's length, from the chunk frames
  uint64_t frames = 0;            // chunk frames dumped
  uint64_t framesNotWritten = 0;  // send results of 0
  uint64_t chunks = 0;            // chunks begun: frames whose offset differs from the last
  uint64_t chunksAcknowledged = 0;
  uint64_t bytesAcknowledged = 0;
  std::optional<uint32_t> lastAcknowledgedOffset;
  std::optional<uint32_t> unacknowledgedOffset;  // the chunk that the write failure ended
  std::map<uint32_t, uint32_t> resent;  // offset -> frames sent again (first kMaxResentListed)
  uint64_t resentChunks = 0;            // all of them, also past the list
  uint64_t reads = 0;
  uint64_t readsTimedOut = 0;
  uint64_t readsFailed = 0;   // read results other than an answer or a time-out
  uint64_t otherAnswers = 0;  // answer-mismatch lines: answers to another command
  std::map<uint32_t, uint64_t> otherAnswerCommands;  // cmd_params answered -> how often
  uint64_t wrongLeadAnswers = 0;                     // answers that do not begin 00 05

  // The last exchange of the log: the last frame and what its last read brought.
  std::vector<uint8_t> lastFrame;
  std::optional<uint32_t> lastSendResult;
  std::optional<uint32_t> lastReadStatus;
  std::vector<uint8_t> lastAnswer;

  static constexpr size_t kMaxResentListed = 100;
};

// Why a file cannot be read as an update log.
struct UpdateLogProblem {
  enum class Kind {
    kEmpty,
    kNotUtf16,        // no UTF-16 byte-order mark at its start
    kCutShort,        // ends inside a code unit or a line
    kNotAnUpdateLog,  // a line that no update writes; `line` tells which
    kTooLarge,        // larger than any update writes
  };
  Kind kind = Kind::kEmpty;
  uint64_t line = 0;  // 1-based, kNotAnUpdateLog and kCutShort
};

// Reads an update log fed in pieces of any size.
class UpdateLogReader {
 public:
  // A log of the largest flash (2 MiB) with every chunk at its worst stays far below this.
  static constexpr uint64_t kMaxLogBytes = 1ull << 30;

  void Feed(const uint8_t* bytes, size_t length);
  // After the last piece: the summary, or why the bytes are no update log.
  std::optional<UpdateLogProblem> Finish();
  const UpdateLogSummary& Summary() const { return m_summary; }

 private:
  void TakeUnit(char16_t unit);
  void TakeLine(std::u16string_view line);
  void Fail(UpdateLogProblem::Kind kind);

  UpdateLogSummary m_summary;
  std::optional<UpdateLogProblem> m_problem;
  uint64_t m_bytes = 0;
  std::optional<uint8_t> m_halfUnit;
  std::u16string m_line;
  uint64_t m_lineNumber = 0;
  bool m_ended = false;                   // the head-mismatch text came: nothing may follow
  std::optional<uint32_t> m_chunkOffset;  // of the frame being answered
  uint32_t m_chunkLength = 0;
};

}  // namespace halvex
