#include "cli/console/console.h"

#include <cstdio>

#include "cli/console/terminal.h"

namespace halvex {

namespace {

// Carriage return, then erase to the end of the line.
constexpr const char* kEraseLine = "\r\x1b[K";
// Up one line, then erase it.
constexpr const char* kEraseLineAbove = "\x1b[A\r\x1b[K";

// The text cut to one column less than the terminal is wide, so that redrawing it in place
// never wraps onto a new line (a line that fills the last column wraps at once on some
// terminals). The status texts are one column per character; 0 columns means unknown.
std::string FitToWidth(const std::string& text, int columns) {
  if (columns <= 1) return text;
  int characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const bool startsCharacter = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
    if (startsCharacter && characters++ == columns - 1) return text.substr(0, i);
  }
  return text;
}

}  // namespace

Console::Console(bool liveStatus) : m_live(liveStatus) {}

Console::~Console() {
  KeepStatus();
}

void Console::Status(size_t row, const std::string& text) {
  if (!m_live) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  EraseStatus();
  if (m_rows.size() <= row) m_rows.resize(row + 1);
  m_rows[row] = text;
  DrawStatus();
}

void Console::KeepStatus() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_rows.empty()) return;
  Put(stdout, "\n");
  Flush(stdout);
  m_rows.clear();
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
  Put(stream, line + "\n");
  Flush(stream);
  DrawStatus();
}

// Leaves the cursor at the start of the first status line.
void Console::EraseStatus() {
  if (m_rows.empty()) return;
  std::string erase = kEraseLine;
  for (size_t row = 1; row < m_rows.size(); ++row) erase += kEraseLineAbove;
  Put(stdout, erase);
  Flush(stdout);
}

// Leaves the cursor at the end of the last status line, so that an ordinary line printed
// next starts after erasing them.
void Console::DrawStatus() {
  if (m_rows.empty()) return;
  const int columns = TerminalColumns();
  std::string draw;
  for (size_t row = 0; row < m_rows.size(); ++row) {
    draw += row == 0 ? kEraseLine : "\n\x1b[K";
    draw += FitToWidth(m_rows[row], columns);
  }
  Put(stdout, draw);
  Flush(stdout);
}

void Console::Put(std::FILE* stream, const std::string& text) {
  if (Lost(stream)) return;
  if (std::fwrite(text.data(), 1, text.size(), stream) != text.size()) Lost(stream) = true;
}

void Console::Flush(std::FILE* stream) {
  if (!Lost(stream) && std::fflush(stream) != 0) Lost(stream) = true;
}

}  // namespace halvex
