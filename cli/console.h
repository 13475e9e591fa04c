#pragma once

#include <cstdio>
#include <mutex>
#include <string>

namespace halvex {

// Standard output and standard error, shared by the update worker and the thread that answers
// Ctrl-C, a whole line at a time. With a live status (on a terminal) one status line stays at
// the bottom and is redrawn in place; lines printed meanwhile appear above it.
class Console {
 public:
  explicit Console(bool liveStatus);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Replaces the status line; ignored without a live status.
  void Status(const std::string& text);
  // Leaves the status line on screen as an ordinary line and starts an empty one.
  void KeepStatus();
  void Out(const std::string& line);
  void Err(const std::string& line);

 private:
  void Print(std::FILE* stream, const std::string& line);
  void EraseStatus();
  void DrawStatus();

  std::mutex m_mutex;
  const bool m_live;
  std::string m_status;
};

}  // namespace halvex
