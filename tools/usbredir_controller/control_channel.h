#pragma once

#include <optional>
#include <string>
#include <vector>

namespace halvex {

// What the rig asks of the controller on its control socket, one line each.
struct ControlCommand {
  bool plug = false;     // "plug SCENARIO"; otherwise "unplug"
  std::string scenario;  // a known scenario's name
};

// The command of one line without its newline; null when the line is none.
std::optional<ControlCommand> ParseControlLine(const std::string& line);

// The control socket: a listener that serves one client at a time, line by line (QEMU
// connects once and passes the guest's lines through a virtio serial port).
class ControlChannel {
 public:
  explicit ControlChannel(int listenFd) : m_listenFd(listenFd) {}
  ~ControlChannel();
  ControlChannel(const ControlChannel&) = delete;
  ControlChannel& operator=(const ControlChannel&) = delete;

  // The descriptor to wait on: the client's, or the listener's while none is connected.
  int Fd() const { return m_clientFd >= 0 ? m_clientFd : m_listenFd; }
  // Accepts a client or reads from it; the lines that are complete.
  std::vector<std::string> Read();
  void Reply(const std::string& line);

 private:
  int m_listenFd;
  int m_clientFd = -1;
  std::string m_pending;
};

}  // namespace halvex
