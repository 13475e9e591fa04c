#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>

#include "cli/console/terminal.h"

namespace halvex {

// A POSIX terminal takes UTF-8 and the control sequences as they are. A reader that goes away
// (`| head`, a closed terminal tab, a `tee` that died) must not end the program with SIGPIPE in
// the middle of an update: the write fails instead, and the console stops writing there.
void PrepareStandardStreams() {
  std::signal(SIGPIPE, SIG_IGN);
}

bool StdoutIsTerminal() {
  return isatty(STDOUT_FILENO) == 1;
}

int TerminalColumns() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace halvex
