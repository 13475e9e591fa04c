#pragma once

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "hid/hid_transport.h"
#include "platform/file.h"

namespace halvex {

// A recording of what crossed the HID channel during an update: one JSON object a line, the
// header first, then one line for every report written, every read (answered or not) and
// every listing of the interfaces present, in the order they happened. docs/command-line.md
// describes the format for people who read it by hand.
inline constexpr std::string_view kRecordingFormatName = "halvex-update-recording";
inline constexpr int kRecordingFormatVersion = 1;

struct RecordingHeader {
  std::string program;      // "halvex-flash 2.16.0 (controller 1209:3208)"
  std::string pace;         // "fast" or "paced"
  std::string imageSha256;  // 64 lowercase hexadecimal digits

  bool operator==(const RecordingHeader&) const = default;
};

struct RecordedEvent {
  enum class Kind { kList, kWrite, kRead };
  Kind kind = Kind::kWrite;
  uint64_t timeMs = 0;  // when the call began, from the first line of the recording on
  // kWrite: the report written, report id first. kRead: the report read (kReportSize bytes)
  // when one arrived, empty otherwise.
  std::vector<uint8_t> report;
  bool written = false;                      // kWrite: the write's result
  ReadResult result = ReadResult::kReport;   // kRead: how the read ended
  uint32_t timeoutMs = 0;                    // kRead: how long the program let the read wait
  uint32_t waitedMs = 0;                     // kRead: how long it waited
  std::vector<HidInterfaceInfo> interfaces;  // kList

  bool operator==(const RecordedEvent& other) const;
};

std::string RecordingHeaderLine(const RecordingHeader& header);
std::string RecordedEventLine(const RecordedEvent& event);

// Writes a recording to a file, in pieces of a few dozen kilobytes, so that recording costs an
// update no more than a write to the system every few hundred reports. What was recorded is in
// the file once Finish() ran or the writer is gone.
class RecordingWriter {
 public:
  RecordingWriter() = default;
  ~RecordingWriter() { Finish(); }
  RecordingWriter(const RecordingWriter&) = delete;
  RecordingWriter& operator=(const RecordingWriter&) = delete;

  // Creates (or empties) the file and writes the header. False, with File's error kept, when
  // the file cannot be created.
  bool Create(const std::string& path, const RecordingHeader& header);
  void Append(const RecordedEvent& event);
  // Writes what is buffered; true when nothing was ever lost.
  bool Finish();

  FileError Error() const { return m_file.Error(); }
  int SystemErrorCode() const { return m_file.SystemErrorCode(); }

 private:
  void AppendLine(const std::string& line);
  void Flush();

  File m_file;
  std::string m_buffer;
  bool m_lost = false;
};

// Reads a recording line by line, never more than one line in memory.
class RecordingReader {
 public:
  // Opens the file and reads its header. False, with `error` set, for a file that cannot be
  // read (a folder among them) or that is not a recording of a version this program reads.
  bool Open(const std::string& path, std::string& error);
  const RecordingHeader& Header() const { return m_header; }
  // The next event; nothing at the end of the file, or with `error` set for a damaged line or
  // a last line cut off before its end.
  std::optional<RecordedEvent> Next(std::string& error);
  // The line the last event or error came from, counting from 1.
  uint64_t LineNumber() const { return m_lineNumber; }

 private:
  bool ReadLine(std::string& line, std::string& error);
  // True, with `error` set, when the line just read ended at the end of the file without its
  // line end.
  bool CutShort(std::string& error) const;

  std::ifstream m_in;
  RecordingHeader m_header;
  uint64_t m_lineNumber = 0;
  bool m_lineEnded = true;
};

// Reads the whole recording at `path` as a replay will: false, with `error` set as Open and
// Next set it, for a file that a replay would find damaged somewhere, and for one that holds
// its header and nothing after it. `header` is the file's.
bool CheckRecording(const std::string& path, RecordingHeader& header, std::string& error);

}  // namespace halvex
