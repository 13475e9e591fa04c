#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "controller/virtual_controller.h"

namespace halvex::testing {

// A controller played by the test over a SOCK_SEQPACKET socket, as an outside emulator would
// play one: every message received is handed to a VirtualController as an output report, and
// its answers go back one message each, alternately as 64 data bytes and as 65 bytes with the
// report id first. A controller that asks to be unplugged has its connection closed; the
// next connection is served again.
class SocketController {
 public:
  SocketController(std::string socketPath, std::shared_ptr<VirtualController> controller);
  ~SocketController();
  SocketController(const SocketController&) = delete;
  SocketController& operator=(const SocketController&) = delete;

  // Stops serving; the controller may be inspected afterwards.
  void Stop();
  int Connections() const { return m_connections.load(); }

 private:
  void Serve();
  void ServeConnection(int connection);
  bool WaitReadable(int fd);  // false once Stop was called

  std::string m_path;
  std::shared_ptr<VirtualController> m_controller;
  int m_listenFd = -1;
  int m_stopPipe[2] = {-1, -1};
  std::atomic<int> m_connections{0};
  std::thread m_thread;
};

}  // namespace halvex::testing
