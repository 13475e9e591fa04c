#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace halvex::testing {

// How a program run ended, with everything it printed.
struct ProcessResult {
  int exitCode = -1;  // -1 when a signal ended it
  std::string out;    // standard output (with a terminal: everything it printed)
  std::string err;    // standard error (empty with a terminal)
};

// A program started by the test, with its output collected as it comes, so that the test can
// wait for a line before it acts (Ctrl-C, starting a controller).
class ChildProcess {
 public:
  // `environment` holds NAME=VALUE entries set on top of the test's own environment.
  // With `terminal`, standard output and error go to a pseudo-terminal.
  ChildProcess(const std::string& program, const std::vector<std::string>& arguments,
               const std::vector<std::string>& environment, bool terminal = false);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Collects output until `text` appears in it; false when the program ended first.
  bool WaitForOutput(const std::string& text);
  void Signal(int signalNumber);
  // Collects the rest of the output and waits for the program to end.
  ProcessResult Finish();

 private:
  bool Collect(bool block);  // false once nothing more can come
  size_t SeenOutputSize() const { return m_result.out.size() + m_result.err.size(); }

  pid_t m_pid = -1;
  int m_outFd = -1;
  int m_errFd = -1;
  ProcessResult m_result;
  bool m_finished = false;
};

// The environment that makes every halvex-flash message English.
inline const std::vector<std::string> kEnglish = {"LC_ALL=en_US.UTF-8"};

// Runs halvex-flash to its end.
ProcessResult RunTool(const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment = kEnglish);

// Each line of `lines` parsed by Python's json module and written back in one canonical form
// (sorted keys, no spaces); a line that is not a JSON object fails the test.
std::vector<std::string> CanonicalJsonLines(const std::string& lines);

}  // namespace halvex::testing
