#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include "cli/console/terminal.h"
#include "platform/windows_header.h"

namespace halvex {

namespace {

bool g_liveConsole = false;  // a console that took the control sequences

HANDLE Stdout() {
  return GetStdHandle(STD_OUTPUT_HANDLE);
}

}  // namespace

void PrepareStandardStreams() {
  // The texts are UTF-8; the console shows them so, and a pipe or a file gets the same bytes
  // with the same line ends as on Linux, so that scripts read one format.
  SetConsoleOutputCP(CP_UTF8);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);
  DWORD mode = 0;
  g_liveConsole =
      GetConsoleMode(Stdout(), &mode) &&
      SetConsoleMode(Stdout(), mode | ENABLE_PROCESSED_OUTPUT | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
}

// A console too old for control sequences gets plain lines, as a pipe does.
bool StdoutIsTerminal() {
  return g_liveConsole;
}

// Text wraps at the width of the screen buffer, which may be wider than the window.
int TerminalColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(Stdout(), &info)) return 0;
  return info.dwSize.X;
}

}  // namespace halvex
