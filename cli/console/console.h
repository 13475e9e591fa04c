#pragma once

#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace halvex {

// Standard output and standard error, shared by the update worker and the thread that answers
// Ctrl-C, a whole line at a time. With a live status (on a terminal) the status lines (one,
// or one per controller) stay at the bottom and are redrawn in place; lines printed meanwhile
// appear above them. A stream that fails a write (a pipe whose reader has gone, a terminal
// that was closed) is not written again: whoever prints goes on as before, and only the texts
// are lost, so that nothing around the program can cut an update short.
class Console {
 public:
  explicit Console(bool liveStatus);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Replaces the status line; ignored without a live status.
  void Status(const std::string& text) { Status(0, text); }
  // Replaces status line `row` (from 0, top down), adding lines up to it.
  void Status(size_t row, const std::string& text) { Status(row, {}, text, text); }
  // The same, for the line "LABEL: TEXT" of one of several updates. Where the terminal is too
  // narrow for it, the label is shortened first (to its end, which tells controllers apart),
  // then `brief` stands for the text, so that the phase and its share stay in sight.
  void Status(size_t row, const std::string& label, const std::string& text,
              const std::string& brief);
  // Leaves the status lines on screen as ordinary lines and starts without any.
  void KeepStatus();
  void Out(const std::string& line);
  void Err(const std::string& line);
  // Err, unless ErrOnce printed the same line before: a notice that every update of a run gives
  // alike is told once.
  void ErrOnce(const std::string& line);

 private:
  void Print(std::FILE* stream, const std::string& line);
  void EraseStatus();
  void DrawStatus();
  // Writes `text` unless the stream failed before, and notes a failure.
  void Put(std::FILE* stream, const std::string& text);
  void Flush(std::FILE* stream);
  bool& Lost(std::FILE* stream) { return stream == stdout ? m_outLost : m_errLost; }

  std::mutex m_mutex;
  const bool m_live;
  struct Row {
    std::string label;
    std::string text;
    std::string brief;
  };
  std::vector<Row> m_rows;
  bool m_outLost = false;
  bool m_errLost = false;
  std::set<std::string> m_toldOnce;
};

}  // namespace halvex
