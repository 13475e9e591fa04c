/*
 * Opens Unix-domain stream listeners and accepts their connections; a listener is bound under a
 * temporary name beside its path and renamed into place.
 */
#include "tools/usbredir_controller/unix_listener.h"

#include <stdio.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace halvex {

int ListenUnix(const std::string& path) {
  const std::string building = path + ".new";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The terminating zero needs a byte as well: with Linux's 108-byte field, `path` may have at
  // most 103 characters before ".new".
  if (building.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(address.sun_path, building.c_str(), building.size() + 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  // A socket file left by an earlier run would make bind fail.
  unlink(building.c_str());
  // The order matters: rename comes last and replaces an old file at `path` in one step.
  if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
      listen(fd, 4) == 0 && rename(building.c_str(), path.c_str()) == 0) {
    return fd;
  }
  // Saved because close and unlink may overwrite the reason of the failure.
  const int error = errno;
  close(fd);
  unlink(building.c_str());
  errno = error;
  return -1;
}

int AcceptUnix(int listenFd) {
  int fd;
  do {
    fd = accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace halvex
