#pragma once

namespace halvex {

// SIGTERM and SIGINT, blocked, as a descriptor that becomes readable when one arrives, so that
// a controller program takes its device off the bus in its own loop rather than leaving it to
// the kernel or the peer as a killed process would. -1 with errno set on failure.
int StopSignalFd();

}  // namespace halvex
