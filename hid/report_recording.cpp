#include "hid/report_recording.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <nlohmann/json.hpp>
#include <type_traits>

#include "platform/hex_text.h"

namespace halvex {
namespace {

using Json = nlohmann::ordered_json;

// A line longer than this is no line of a recording: reading stops there rather than holding
// an arbitrarily long line of another file in memory.
constexpr size_t kMaxLineLength = 64 * 1024;
// The buffered text that is written out in one piece.
constexpr size_t kFlushBytes = 64 * 1024;

constexpr std::string_view kOpList = "list";
constexpr std::string_view kOpWrite = "write";
constexpr std::string_view kOpRead = "read";

std::string Hex(const std::vector<uint8_t>& bytes) {
  return HexBytes(bytes.data(), bytes.size());
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Nothing for an odd number of digits, a character that is no digit, or more than kReportSize
// bytes. "0aF1" gives the bytes 0x0A and 0xF1; an empty text gives an empty vector, which
// ParseReport then refuses.
std::optional<std::vector<uint8_t>> FromHex(const std::string& hex) {
  if (hex.size() % 2 != 0 || hex.size() > 2 * kReportSize) return std::nullopt;
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < hex.size(); i += 2) {
    const int high = HexDigit(hex[i]);
    const int low = HexDigit(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    bytes.push_back(static_cast<uint8_t>(high << 4 | low));
  }
  return bytes;
}

// Reads a member only if its JSON type fits T exactly, and leaves value alone otherwise. Numbers
// must be unsigned integers within T's range: 70000 for a uint16_t fails instead of wrapping to
// 4464, and so do -1 and 1.0.
template <typename T>
bool Get(const Json& object, const char* key, T& value) {
  const auto member = object.find(key);
  if (member == object.end()) return false;
  if constexpr (std::is_same_v<T, bool>) {
    if (!member->is_boolean()) return false;
  } else if constexpr (std::is_same_v<T, std::string>) {
    if (!member->is_string()) return false;
  } else {
    if (!member->is_number_unsigned() || member->get<uint64_t>() > std::numeric_limits<T>::max())
      return false;
  }
  value = member->get<T>();
  return true;
}

// Appends as it goes, so a bad item leaves the ones before it in interfaces; Next() throws the
// whole event away in that case.
bool ParseInterfaces(const Json& list, std::vector<HidInterfaceInfo>& interfaces) {
  if (!list.is_array()) return false;
  for (const Json& item : list) {
    HidInterfaceInfo info;
    if (!item.is_object() || !Get(item, "path", info.path) ||
        !Get(item, "vendorId", info.vendorId) || !Get(item, "productId", info.productId)) {
      return false;
    }
    interfaces.push_back(std::move(info));
  }
  return true;
}

bool ParseReport(const Json& object, std::vector<uint8_t>& report) {
  std::string hex;
  if (!Get(object, "report", hex)) return false;
  const std::optional<std::vector<uint8_t>> bytes = FromHex(hex);
  if (!bytes || bytes->empty()) return false;
  report = *bytes;
  return true;
}

bool ParseEvent(const Json& object, RecordedEvent& event) {
  std::string op;
  if (!object.is_object() || !Get(object, "t", event.timeMs) || !Get(object, "op", op)) {
    return false;
  }
  if (op == kOpList) {
    event.kind = RecordedEvent::Kind::kList;
    const auto list = object.find("interfaces");
    return list != object.end() && ParseInterfaces(*list, event.interfaces);
  }
  if (op == kOpWrite) {
    event.kind = RecordedEvent::Kind::kWrite;
    return Get(object, "written", event.written) && ParseReport(object, event.report);
  }
  if (op == kOpRead) {
    event.kind = RecordedEvent::Kind::kRead;
    uint32_t code = 0;
    if (!Get(object, "result", code) || !Get(object, "timeout", event.timeoutMs) ||
        !Get(object, "waited", event.waitedMs)) {
      return false;
    }
    // The file keeps the system's wait code; one that no read ends with was not recorded here.
    const std::optional<ReadResult> result = ReadResultFromWaitCode(code);
    if (!result) return false;
    event.result = *result;
    if (event.result != ReadResult::kReport) return !object.contains("report");
    return ParseReport(object, event.report) && event.report.size() == kReportSize;
  }
  return false;
}

}  // namespace

bool RecordedEvent::operator==(const RecordedEvent& other) const {
  const auto same = [](const HidInterfaceInfo& a, const HidInterfaceInfo& b) {
    return a.path == b.path && a.vendorId == b.vendorId && a.productId == b.productId;
  };
  return kind == other.kind && timeMs == other.timeMs && report == other.report &&
         written == other.written && result == other.result && timeoutMs == other.timeoutMs &&
         waitedMs == other.waitedMs &&
         std::equal(interfaces.begin(), interfaces.end(), other.interfaces.begin(),
                    other.interfaces.end(), same);
}

std::string RecordingHeaderLine(const RecordingHeader& header) {
  Json line = {{"format", kRecordingFormatName},
               {"version", kRecordingFormatVersion},
               {"program", header.program},
               {"pace", header.pace},
               {"imageSha256", header.imageSha256}};
  // The indent of -1 keeps the object on one line, and line breaks inside strings are escaped, so
  // one object stays one line. Bytes that are not valid UTF-8 are replaced; by default dump()
  // would throw on them.
  return line.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string RecordedEventLine(const RecordedEvent& event) {
  Json line = {{"t", event.timeMs}};
  switch (event.kind) {
    case RecordedEvent::Kind::kList: {
      line["op"] = kOpList;
      Json interfaces = Json::array();
      for (const HidInterfaceInfo& info : event.interfaces) {
        interfaces.push_back(
            {{"path", info.path}, {"vendorId", info.vendorId}, {"productId", info.productId}});
      }
      line["interfaces"] = std::move(interfaces);
      break;
    }
    case RecordedEvent::Kind::kWrite:
      line["op"] = kOpWrite;
      line["written"] = event.written;
      line["report"] = Hex(event.report);
      break;
    case RecordedEvent::Kind::kRead:
      line["op"] = kOpRead;
      line["result"] = WaitCode(event.result);
      line["timeout"] = event.timeoutMs;
      line["waited"] = event.waitedMs;
      if (event.result == ReadResult::kReport) line["report"] = Hex(event.report);
      break;
  }
  return line.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// The header is written out at once instead of waiting in the buffer, so a file that cannot be
// written to fails here and not at the end of the update.
bool RecordingWriter::Create(const std::string& path, const RecordingHeader& header) {
  if (!m_file.Open(path, File::Mode::kCreateUnshared)) return false;
  AppendLine(RecordingHeaderLine(header));
  Flush();
  return !m_lost;
}

// Does nothing before Create() has opened the file or after Finish() has closed it. A failed write
// is not reported here; it shows in Finish().
void RecordingWriter::Append(const RecordedEvent& event) {
  if (!m_file.IsOpen()) return;
  AppendLine(RecordedEventLine(event));
  if (m_buffer.size() >= kFlushBytes) Flush();
}

// May run more than once: the destructor calls it again, finds the file closed and writes nothing,
// and the result stays the same.
bool RecordingWriter::Finish() {
  if (m_file.IsOpen()) {
    Flush();
    m_file.Close();
  }
  return !m_lost;
}

void RecordingWriter::AppendLine(const std::string& line) {
  m_buffer += line;
  m_buffer += '\n';
}

void RecordingWriter::Flush() {
  if (m_buffer.empty()) return;
  if (!m_file.Write(m_buffer.data(), m_buffer.size())) m_lost = true;
  // Cleared after a failed write too, so the buffer cannot grow without end. That piece is gone,
  // which is why m_lost is never set back.
  m_buffer.clear();
}

bool RecordingReader::Open(const std::string& path, std::string& error) {
  std::error_code ignored;
  if (std::filesystem::is_directory(std::filesystem::u8path(path), ignored)) {
    error = "is a folder, not a recording";
    return false;
  }
  m_in.open(std::filesystem::u8path(path), std::ios::binary);
  if (!m_in) {
    error = "cannot be read";
    return false;
  }
  std::string line;
  if (!ReadLine(line, error)) {
    if (error.empty()) error = "is empty";
    return false;
  }
  const Json head = Json::parse(line, nullptr, false);
  std::string format;
  int64_t version = 0;
  if (head.is_discarded() || !head.is_object() || !Get(head, "format", format) ||
      format != kRecordingFormatName) {
    error = "is not a recording of an update";
    return false;
  }
  const auto versionMember = head.find("version");
  if (versionMember == head.end() || !versionMember->is_number_integer()) {
    error = "is not a recording of an update";
    return false;
  }
  version = versionMember->get<int64_t>();
  if (version != kRecordingFormatVersion) {
    error = "is a recording of format version " + std::to_string(version) +
            ", and this program reads version " + std::to_string(kRecordingFormatVersion);
    return false;
  }
  if (!Get(head, "program", m_header.program) || !Get(head, "pace", m_header.pace) ||
      !Get(head, "imageSha256", m_header.imageSha256)) {
    error = "has a damaged header (line 1)";
    return false;
  }
  return !CutShort(error);
}

std::optional<RecordedEvent> RecordingReader::Next(std::string& error) {
  std::string line;
  if (!ReadLine(line, error)) return std::nullopt;
  RecordedEvent event;
  const Json object = Json::parse(line, nullptr, false);
  // Text that stops inside its object at the end of the file was cut there; a whole object
  // that is no event is damage wherever it is.
  if (object.is_discarded() && CutShort(error)) return std::nullopt;
  if (object.is_discarded() || !ParseEvent(object, event)) {
    error = "is damaged at line " + std::to_string(m_lineNumber);
    return std::nullopt;
  }
  if (CutShort(error)) return std::nullopt;
  return event;
}

bool RecordingReader::ReadLine(std::string& line, std::string& error) {
  line.clear();
  char c = 0;
  while (m_in.get(c)) {
    if (c == '\n') break;
    if (line.size() == kMaxLineLength) {
      error = "has a line longer than any recording holds (line " +
              std::to_string(m_lineNumber + 1) + ")";
      return false;
    }
    line += c;
  }
  if (line.empty() && !m_in) return false;
  ++m_lineNumber;
  m_lineEnded = c == '\n';
  return true;
}

// Every line of a recording ends with its line end, the last one too.
bool RecordingReader::CutShort(std::string& error) const {
  if (m_lineEnded) return false;
  error = "is cut short: line " + std::to_string(m_lineNumber) +
          " ends in the middle; ask for the whole file, copied after the program has ended";
  return true;
}

bool CheckRecording(const std::string& path, RecordingHeader& header, std::string& error) {
  RecordingReader reader;
  if (!reader.Open(path, error)) return false;
  header = reader.Header();
  uint64_t events = 0;
  while (reader.Next(error)) ++events;
  if (!error.empty()) return false;
  if (events == 0) {
    error = "holds only its header line: nothing crossed the channel while it recorded";
    return false;
  }
  return true;
}

}  // namespace halvex
