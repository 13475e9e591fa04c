#pragma once

#include <string>

namespace halvex {

// A stream socket listening at `path` (an old socket there is replaced), or -1 with errno
// set. The path appears only once the socket listens, so a client that waits for it to exist
// is never refused.
int ListenUnix(const std::string& path);

// The next connection to `listenFd`, or -1 with errno set.
int AcceptUnix(int listenFd);

}  // namespace halvex
