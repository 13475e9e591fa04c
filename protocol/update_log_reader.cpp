#include "protocol/update_log_reader.h"

#include <string_view>

#include "protocol/log_lines.h"

namespace halvex {
namespace {

// Longer than any line an update writes (a dump line holds at most 206 code units).
constexpr size_t kMaxLineUnits = 512;
constexpr size_t kDumpBytes = 64;
constexpr uint16_t kWriteDataCommand = 0x0003;

// Takes a line apart from its start: fixed texts and the log's hexadecimal numbers.
class Scanner {
 public:
  explicit Scanner(std::u16string_view line) : m_rest(line) {}

  // Consumes the text only on a match, so a failed first literal leaves the line whole for the
  // next wording tried.
  bool Literal(std::u16string_view text) {
    if (!m_rest.starts_with(text)) return false;
    m_rest.remove_prefix(text.size());
    return true;
  }
  // Reads lower-case hexadecimal digits up to the first other character: "1f---" gives 31 and
  // leaves "---". On failure nothing is consumed and value keeps its old content.
  bool Number(uint32_t& value) {
    size_t digits = 0;
    uint64_t number = 0;
    while (digits < m_rest.size()) {
      const char16_t c = m_rest[digits];
      int digit = -1;
      if (c >= u'0' && c <= u'9') digit = c - u'0';
      if (c >= u'a' && c <= u'f') digit = c - u'a' + 10;
      if (digit < 0) break;
      number = number * 16 + static_cast<uint64_t>(digit);
      // Checked after each digit, so the 64-bit number cannot itself overflow however many digits
      // follow.
      if (number > UINT32_MAX) return false;
      ++digits;
    }
    if (digits == 0) return false;
    m_rest.remove_prefix(digits);
    value = static_cast<uint32_t>(number);
    return true;
  }
  // The 64 numbers of a dump, each followed by one space, and nothing after them.
  bool Dump(std::vector<uint8_t>& bytes) {
    bytes.clear();
    for (size_t i = 0; i < kDumpBytes; ++i) {
      uint32_t value = 0;
      if (!Number(value) || value > 0xFF || !Literal(u" ")) return false;
      bytes.push_back(static_cast<uint8_t>(value));
    }
    return AtEnd();
  }
  bool AtEnd() const { return m_rest.empty(); }

 private:
  std::u16string_view m_rest;
};

// A fixed line's text without its line end.
std::u16string_view Bare(const char16_t* line) {
  // The fixed texts may carry their line end, while TakeLine receives lines already stripped of
  // it.
  std::u16string_view text(line);
  if (text.ends_with(u"\r\n")) text.remove_suffix(2);
  return text;
}

uint32_t Le16(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8);
}

uint32_t Le32(const std::vector<uint8_t>& bytes, size_t at) {
  return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
         static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
}

}  // namespace

void UpdateLogReader::Feed(const uint8_t* bytes, size_t length) {
  for (size_t i = 0; i < length && !m_problem; ++i) {
    if (++m_bytes > kMaxLogBytes) return Fail(UpdateLogProblem::Kind::kTooLarge);
    // A piece may end between the two bytes of a unit; the low byte waits here for the next Feed.
    if (!m_halfUnit) {
      m_halfUnit = bytes[i];
      continue;
    }
    const auto unit = static_cast<char16_t>(*m_halfUnit | bytes[i] << 8);
    m_halfUnit.reset();
    // The first unit must be the mark, FF | FE << 8 = 0xFEFF; it is never passed on as text.
    if (m_bytes == 2) {
      if (unit != 0xFEFF) Fail(UpdateLogProblem::Kind::kNotUtf16);
      continue;
    }
    TakeUnit(unit);
  }
}

std::optional<UpdateLogProblem> UpdateLogReader::Finish() {
  if (m_problem) return m_problem;
  if (m_bytes == 0) return UpdateLogProblem{UpdateLogProblem::Kind::kEmpty, 0};
  if (m_halfUnit && m_bytes == 1) return UpdateLogProblem{UpdateLogProblem::Kind::kNotUtf16, 0};
  if (m_halfUnit || (!m_line.empty() && m_line != loglines::kHeadMismatch)) {
    // m_lineNumber counts finished lines, so the broken one is the next.
    return UpdateLogProblem{UpdateLogProblem::Kind::kCutShort, m_lineNumber + 1};
  }
  if (!m_line.empty()) m_summary.headShort = true;
  return std::nullopt;
}

void UpdateLogReader::TakeUnit(char16_t unit) {
  // Tested before appending, which caps the line at 512 units, line end included, even when the
  // input has no line ends at all.
  if (m_ended || m_line.size() == kMaxLineUnits) {
    ++m_lineNumber;
    return Fail(UpdateLogProblem::Kind::kNotAnUpdateLog);
  }
  m_line += unit;
  if (!m_line.ends_with(u"\r\n")) {
    // The head-mismatch text ends its log without a line end; anything after it is foreign.
    if (m_line == loglines::kHeadMismatch) {
      m_ended = true;
      m_line.clear();
      m_summary.headShort = true;
      ++m_lineNumber;
    }
    return;
  }
  // Counted before the line is parsed, so that Fail reports the number of this very line.
  ++m_lineNumber;
  // The view points into m_line, which must stay untouched until TakeLine returns.
  TakeLine(std::u16string_view(m_line).substr(0, m_line.size() - 2));
  m_line.clear();
}

void UpdateLogReader::TakeLine(std::u16string_view line) {
  UpdateLogSummary& s = m_summary;
  Scanner scan(line);
  uint32_t first = 0;
  uint32_t second = 0;
  uint32_t third = 0;
  std::vector<uint8_t> bytes;
  if (line == Bare(loglines::kOpen)) {
    s.openLine = true;
  } else if (line == Bare(loglines::kOpenSuccess)) {
    s.imageOpened = true;
  } else if (line == Bare(loglines::kChecksum)) {
    s.checksumRead = true;
  } else if (line == Bare(loglines::kStart)) {
    s.started = true;
  } else if (line == Bare(loglines::kWriteFailure)) {
    s.writeFailed = true;
    if (m_chunkOffset && s.lastAcknowledgedOffset != m_chunkOffset)
      s.unacknowledgedOffset = m_chunkOffset;
  } else if (line == Bare(loglines::kWriteSuccess)) {
    s.writeSucceeded = true;
  } else if (scan.Literal(u"升级固件不匹配:gamepad_type:") && scan.Number(first) &&
             scan.Literal(u"---pid:") && scan.Number(second) && scan.AtEnd()) {
    s.otherProductPid = second;
  } else if (scan.Literal(u"fileContent:") && scan.Number(first) && scan.Literal(u"---ret:") &&
             scan.Number(second) && scan.AtEnd()) {
    s.fileContent = first;
    s.flashInfoAnswered = second == 1;
  } else if (scan.Literal(u"擦除失败:eraseFlashOffset:") && scan.Number(first) &&
             scan.Literal(u"---eraseUnitSize:") && scan.Number(second) && scan.AtEnd()) {
    s.eraseFailedOffset = first;
    s.eraseUnitSize = second;
  } else if (scan.Literal(u"invalid update area:fileContent:") && scan.Number(first) &&
             scan.Literal(u"---updateStart:") && scan.Number(second) &&
             scan.Literal(u"---eraseUnitSize:") && scan.Number(third) && scan.AtEnd()) {
    s.invalidLayout = true;
    s.fileContent = first;
    s.updateStart = second;
    s.eraseUnitSize = third;
  } else if (scan.Literal(u"image truncated:fileContent:") && scan.Number(first) &&
             scan.Literal(u"---body:") && scan.Number(second) && scan.AtEnd()) {
    s.fileContent = first;
    s.imageTruncatedBody = second;
  } else if (scan.Literal(u"writebuffer:") && scan.Dump(bytes)) {
    ++s.frames;
    const uint32_t offset = Le32(bytes, 13);
    if (Le16(bytes, 1) == kWriteDataCommand) s.total = Le32(bytes, 9);
    const bool sameChunk = m_chunkOffset == offset && s.lastAcknowledgedOffset != offset;
    if (sameChunk) {
      if (s.resent.count(offset) == 0) {
        ++s.resentChunks;
        if (s.resent.size() < UpdateLogSummary::kMaxResentListed) s.resent[offset] = 1;
      } else {
        ++s.resent[offset];
      }
    } else {
      ++s.chunks;
      if (s.lastAcknowledgedOffset == offset) s.lastAcknowledgedOffset.reset();
    }
    m_chunkOffset = offset;
    m_chunkLength = Le16(bytes, 5);
    s.lastFrame = bytes;
    s.lastSendResult.reset();
    s.lastReadStatus.reset();
    s.lastAnswer.clear();
  } else if (scan.Literal(u"ret") && scan.Number(first) && scan.AtEnd()) {
    if (first == 0) ++s.framesNotWritten;
    s.lastSendResult = first;
  } else if (scan.Literal(u"iResult") && scan.Number(first) && scan.AtEnd()) {
    ++s.reads;
    if (first == 0x102) ++s.readsTimedOut;
    if (first != 0 && first != 0x102) ++s.readsFailed;
    s.lastReadStatus = first;
  } else if (scan.Literal(u"readbuffer:") && scan.Dump(bytes)) {
    s.lastAnswer = bytes;
    if (s.lastReadStatus == 0u) {
      const bool framed = bytes[0] == 0x00 && bytes[1] == 0x05;
      if (!framed) ++s.wrongLeadAnswers;
      if (framed && Le16(bytes, 2) == 0 && Le16(bytes, 4) == kWriteDataCommand && m_chunkOffset &&
          s.lastAcknowledgedOffset != m_chunkOffset) {
        ++s.chunksAcknowledged;
        s.bytesAcknowledged += m_chunkLength;
        s.lastAcknowledgedOffset = m_chunkOffset;
      }
    }
  } else if (scan.Literal(u"cmd") && scan.Number(first) && scan.Literal(u"---cmd_params:") &&
             scan.Number(second) && scan.AtEnd()) {
    ++s.otherAnswers;
    ++s.otherAnswerCommands[second & 0xFFFF];
  } else {
    Fail(UpdateLogProblem::Kind::kNotAnUpdateLog);
  }
}

void UpdateLogReader::Fail(UpdateLogProblem::Kind kind) {
  // The first problem wins; later calls cannot replace its kind or line.
  if (!m_problem) m_problem = UpdateLogProblem{kind, m_lineNumber};
}

}  // namespace halvex
