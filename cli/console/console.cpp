#include "cli/console/console.h"

#include <cstdio>
#include <utility>

#include "cli/console/terminal.h"

namespace halvex {

namespace {

// Carriage return, then erase to the end of the line.
constexpr const char* kEraseLine = "\r\x1b[K";
// Up one line, then erase it.
constexpr const char* kEraseLineAbove = "\x1b[A\r\x1b[K";

bool StartsCharacter(char byte) {
  return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

// The status texts are one column per character.
int Characters(const std::string& text) {
  int characters = 0;
  for (const char byte : text) characters += StartsCharacter(byte) ? 1 : 0;
  return characters;
}

// The text cut to one column less than the terminal is wide, so that redrawing it in place
// never wraps onto a new line (a line that fills the last column wraps at once on some
// terminals). The status texts are one column per character; 0 columns means unknown.
std::string FitToWidth(const std::string& text, int columns) {
  if (columns <= 1) return text;
  int characters = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (StartsCharacter(text[i]) && characters++ == columns - 1) return text.substr(0, i);
  }
  return text;
}

// The label's last characters after an ellipsis, `characters` in all, or "" when fewer than
// `shortest` of the label's would be left.
std::string LabelEnd(const std::string& label, int characters, int shortest) {
  constexpr const char* kEllipsis = "...";
  int left = characters - 3;
  if (left < shortest) return {};
  size_t at = label.size();
  while (at > 0 && left > 0) {
    --at;
    if (StartsCharacter(label[at])) --left;
  }
  return kEllipsis + label.substr(at);
}

// A status line that fits `columns`: the whole label and text, else the label's end (6
// characters at least) and the text, else the whole label and the brief text, else the
// label's end (1 character at least) and the brief text, else the line cut.
std::string FitRow(const std::string& label, const std::string& text, const std::string& brief,
                   int columns) {
  if (label.empty()) return FitToWidth(text, columns);
  const int room = columns - 1;
  for (const auto& [shown, shortest] : {std::pair{&text, 6}, std::pair{&brief, 1}}) {
    const std::string whole = label + ": " + *shown;
    if (columns <= 1 || Characters(whole) <= room) return whole;
    const std::string end = LabelEnd(label, room - 2 - Characters(*shown), shortest);
    if (!end.empty()) return end + ": " + *shown;
  }
  return FitToWidth(label + ": " + brief, columns);
}

}  // namespace

Console::Console(bool liveStatus) : m_live(liveStatus) {}

Console::~Console() {
  KeepStatus();
}

void Console::Status(size_t row, const std::string& label, const std::string& text,
                     const std::string& brief) {
  if (!m_live) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  EraseStatus();
  if (m_rows.size() <= row) m_rows.resize(row + 1);
  m_rows[row] = {label, text, brief};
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

void Console::ErrOnce(const std::string& line) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_toldOnce.insert(line).second) return;
  }
  Err(line);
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
    draw += FitRow(m_rows[row].label, m_rows[row].text, m_rows[row].brief, columns);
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
