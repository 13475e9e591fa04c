/*
 * Tries to open each path for reading and writing, and returns those refused for lack of
 * permission, in the order given.
 */
#include "hid/node_access_linux.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace halvex {

std::vector<std::string> NodesDeniedToThisUser(const std::vector<std::string>& paths) {
  std::vector<std::string> denied;
  for (const std::string& path : paths) {
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
      close(fd);
    } else if (errno == EACCES || errno == EPERM) {
      // Other failures, such as a node that has vanished, are not counted as denied.
      denied.push_back(path);
    }
  }
  return denied;
}

}  // namespace halvex
