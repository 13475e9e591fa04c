#pragma once

namespace halvex {

// Sets standard output and error up for this program's texts before anything is printed:
// UTF-8, the same bytes on every system, and a terminal that understands the status line's
// control sequences where the system must be asked for them.
void PrepareStandardStreams();

// True when standard output is a terminal that can show a live status line.
bool StdoutIsTerminal();

// The width of that terminal in columns, read afresh (it may have been resized); 0 when it
// cannot be told.
int TerminalColumns();

}  // namespace halvex
