#include <sys/ioctl.h>
#include <unistd.h>

#include "cli/terminal.h"

namespace halvex {

// A POSIX terminal takes UTF-8 and the control sequences as they are.
void PrepareStandardStreams() {}

bool StdoutIsTerminal() {
  return isatty(STDOUT_FILENO) == 1;
}

int TerminalColumns() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) != 0) return 0;
  return size.ws_col;
}

}  // namespace halvex
