#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace halvex::testing {

// How a program run ended, with everything it printed.
struct ProcessResult {
  int exitCode = -1;  // -1 when a signal ended it
  std::string out;    // standard output (with a terminal: everything it printed)
  std::string err;    // standard error (empty with a terminal)
};

// How a child runs beyond its arguments and environment; all but closeOutputAfterFirstLine
// are honoured on POSIX systems only.
struct ChildSetup {
  bool terminal = false;         // standard output and error go to a pseudo-terminal
  uint16_t terminalColumns = 0;  // its width; 0 leaves it untold
  size_t fileSizeLimit = 0;      // bytes any file may grow to (RLIMIT_FSIZE); 0 for none
  // Standard output is a pipe whose reading end the test closes once the first line has come
  // (as `| head -n 1` does); the rest of that output is never read.
  bool closeOutputAfterFirstLine = false;
};

// A program started by the test, with its output collected as it comes, so that the test can
// wait for a line before it acts (Ctrl-C, starting a controller).
class ChildProcess {
 public:
  // `environment` holds NAME=VALUE entries set on top of the test's own environment.
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment, const ChildSetup& setup = {});
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Collects output until `text` appears in it; false when the program ended first.
  bool WaitForOutput(const std::string& text);
  // POSIX only: sends a signal.
  void Signal(int signalNumber);
  // Collects the rest of the output and waits for the program to end.
  ProcessResult Finish();

 private:
  struct System;  // the system's handles and how it collects the output
  std::unique_ptr<System> m_system;
  ProcessResult m_result;
};

// The environments that make every halvex-flash message English, or Chinese: the locale on
// POSIX systems, the language override on Windows.
extern const std::vector<std::string> kEnglish;
extern const std::vector<std::string> kChinese;

// The controller's "vendor:product" as halvex-flash lists it, in lsusb's form.
std::string ControllerUsbId();

// Runs halvex-flash to its end.
ProcessResult RunTool(const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment = kEnglish);

// Each line of `lines` parsed by a reader this project did not write (Python's json module;
// nlohmann-json on Windows, where no Python runs) and written back in one canonical form
// (sorted keys, no spaces); a line that is not a JSON object fails the test.
std::vector<std::string> CanonicalJsonLines(const std::string& lines);

}  // namespace halvex::testing
