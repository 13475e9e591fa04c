/*
 * Prints whole lines from several threads around one status line on stdout. Print erases the
 * status, writes the line and draws the status again under one lock; an empty `m_status` means
 * that none is shown.
 */
#include "cli/console.h"

#include <unistd.h>

#include <cstdio>

namespace halvex {

namespace {

// Carriage return, then erase to the end of the line.
constexpr const char* kEraseLine = "\r\x1b[K";

}  // namespace

Console::Console(bool liveStatus) : m_live(liveStatus) {}

Console::~Console() {
  KeepStatus();
}

void Console::Status(const std::string& text) {
  // Without a live status `m_status` stays empty, so no escape codes reach a pipe or file.
  if (!m_live) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  m_status = text;
  DrawStatus();
}

void Console::KeepStatus() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_status.empty()) return;
  std::fputc('\n', stdout);
  std::fflush(stdout);
  m_status.clear();
}

void Console::Out(const std::string& line) {
  Print(stdout, line);
}

void Console::Err(const std::string& line) {
  Print(stderr, line);
}

void Console::Print(std::FILE* stream, const std::string& line) {
  std::lock_guard<std::mutex> lock(m_mutex);
  EraseStatus();
  std::fputs(line.c_str(), stream);
  std::fputc('\n', stream);
  std::fflush(stream);
  DrawStatus();
}

// The caller holds `m_mutex`; locking it again here would deadlock.
void Console::EraseStatus() {
  if (m_status.empty()) return;
  std::fputs(kEraseLine, stdout);
  // The next line may go to stderr, so the erasure has to leave stdout's buffer first.
  std::fflush(stdout);
}

void Console::DrawStatus() {
  if (m_status.empty()) return;
  std::fputs(kEraseLine, stdout);
  std::fputs(m_status.c_str(), stdout);
  std::fflush(stdout);
}

bool StdoutIsTerminal() {
  return isatty(STDOUT_FILENO) == 1;
}

}  // namespace halvex
