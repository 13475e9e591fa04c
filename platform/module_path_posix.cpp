#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "platform/module_path.h"
#include "platform/utf.h"

namespace halvex {

std::string ExecutableFolder() {
  // readlink gives no hint of the full length; grow until the link fits with room to spare.
  std::vector<char> buffer(256);
  for (;;) {
    const ssize_t length = readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (length < 0) return {};
    if (static_cast<size_t>(length) < buffer.size()) {
      const std::string path(buffer.data(), static_cast<size_t>(length));
      const size_t separator = path.rfind('/');
      if (separator == std::string::npos) return {};
      return path.substr(0, separator);
    }
    buffer.resize(buffer.size() * 2);
  }
}

char PathSeparator() {
  return '/';
}

void OutputDebugText(const std::u16string& text) {
  if (std::getenv("HALVEX_DEBUG") == nullptr) return;
  // A debugger shows each text as a line of its own; on a terminal the line end is ours to
  // add, unless the text brings one.
  std::string line = ToUtf8(text);
  if (line.empty() || line.back() != '\n') line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

}  // namespace halvex
