/*
 * Parses the plug and unplug commands and carries text lines over a socket with one client. Read
 * either accepts a client or takes one chunk from it, keeping an unfinished line in m_pending
 * until the rest arrives. Both accept and read can block, so Read should follow a poll on Fd,
 * which must be asked for again each time because the descriptor changes as clients come and go.
 */
#include "tools/usbredir_controller/control_channel.h"

#include <unistd.h>

#include <cerrno>

#include "controller/virtual_scenarios.h"
#include "tools/usbredir_controller/unix_listener.h"

namespace halvex {

std::optional<ControlCommand> ParseControlLine(const std::string& line) {
  if (line == "unplug") return ControlCommand{};
  const std::string plug = "plug ";
  // The prefix includes the space, so "plug" alone is no command, while "plug normal" leaves
  // "normal".
  if (line.rfind(plug, 0) != 0) return std::nullopt;
  const std::string scenario = line.substr(plug.size());
  if (FindVirtualScenario(scenario) == nullptr) return std::nullopt;
  return ControlCommand{true, scenario};
}

ControlChannel::~ControlChannel() {
  if (m_clientFd >= 0) close(m_clientFd);
  // The channel owns the listener it was given and closes it here.
  close(m_listenFd);
}

std::vector<std::string> ControlChannel::Read() {
  std::vector<std::string> lines;
  if (m_clientFd < 0) {
    m_clientFd = AcceptUnix(m_listenFd);
    // Drops the unfinished line of the previous client, which would otherwise be joined to the
    // first line of this one.
    m_pending.clear();
    return lines;
  }
  char buffer[256];
  ssize_t got;
  do {
    got = read(m_clientFd, buffer, sizeof buffer);
  } while (got < 0 && errno == EINTR);
  // The client has left or failed; with -1 stored, Fd returns the listener again and the next Read
  // accepts.
  if (got <= 0) {
    close(m_clientFd);
    m_clientFd = -1;
    return lines;
  }
  m_pending.append(buffer, static_cast<size_t>(got));
  // With "a\nb\nc" pending, this returns "a" and "b" and keeps "c" for the next chunk.
  for (size_t end = m_pending.find('\n'); end != std::string::npos; end = m_pending.find('\n')) {
    std::string line = m_pending.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    m_pending.erase(0, end + 1);
  }
  return lines;
}

void ControlChannel::Reply(const std::string& line) {
  if (m_clientFd < 0) return;
  const std::string text = line + "\n";
  // A few bytes to a socket that QEMU drains: the write does not block for long.
  ssize_t sent;
  do {
    sent = write(m_clientFd, text.data(), text.size());
  } while (sent < 0 && errno == EINTR);
}

}  // namespace halvex
