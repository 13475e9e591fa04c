#pragma once

#include <memory>
#include <string>

namespace halvex::testing {

// What the program sent to the debugger while the object lived, in UTF-8, as far as the
// system keeps it: on Windows the texts are caught as a debugger catches them (Wine hands
// them over narrowed to the ANSI code page), elsewhere they go to standard error once
// HALVEX_DEBUG is set. Text() is to be asked once.
class CapturedDebugOutput {
 public:
  CapturedDebugOutput();
  ~CapturedDebugOutput();
  CapturedDebugOutput(const CapturedDebugOutput&) = delete;
  CapturedDebugOutput& operator=(const CapturedDebugOutput&) = delete;

  std::string Text() const;

 private:
  struct Capture;
  std::unique_ptr<Capture> m_capture;
};

}  // namespace halvex::testing
