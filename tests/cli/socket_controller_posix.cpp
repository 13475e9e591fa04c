/*
 * Serves a VirtualController over a Unix socket from a background thread, one connection at a
 * time. Both the accept loop and the connection loop wait in WaitReadable, which also watches a
 * pipe, so one byte from Stop ends them both.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <deque>

#include "tests/cli/socket_controller.h"

namespace halvex::testing {

SocketController::SocketController(std::string socketPath,
                                   std::shared_ptr<VirtualController> controller)
    : m_path(std::move(socketPath)), m_controller(std::move(controller)) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  EXPECT_LT(m_path.size(), sizeof address.sun_path);
  // Copies at most one byte less than the field holds, so the zeroed address stays terminated.
  std::memcpy(address.sun_path, m_path.data(),
              std::min(m_path.size(), sizeof address.sun_path - 1));
  m_listenFd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  EXPECT_EQ(bind(m_listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0)
      << strerror(errno);
  EXPECT_EQ(listen(m_listenFd, 4), 0);
  EXPECT_EQ(pipe2(m_stopPipe, O_CLOEXEC), 0);
  // Started last, because the thread uses the listening socket and the pipe at once.
  m_thread = std::thread([this] { Serve(); });
}

SocketController::~SocketController() {
  Stop();
  // Closed only after Stop has joined the thread that polls them.
  for (const int fd : {m_listenFd, m_stopPipe[0], m_stopPipe[1]}) close(fd);
  unlink(m_path.c_str());
}

void SocketController::Stop() {
  // Lets the destructor call Stop again after a test already has.
  if (!m_thread.joinable()) return;
  const char byte = 's';
  EXPECT_EQ(write(m_stopPipe[1], &byte, 1), 1);
  m_thread.join();
}

bool SocketController::WaitReadable(int fd) {
  pollfd fds[2] = {{fd, POLLIN, 0}, {m_stopPipe[0], POLLIN, 0}};
  // Polls again after a failure, such as a signal's interruption.
  while (poll(fds, 2, -1) < 0) {
  }
  // The stop byte is left unread, so each later call returns false too, even with data waiting.
  return fds[1].revents == 0;
}

void SocketController::Serve() {
  while (WaitReadable(m_listenFd)) {
    const int connection = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    ++m_connections;
    ServeConnection(connection);
    close(connection);
  }
}

void SocketController::ServeConnection(int connection) {
  bool idFirst = false;
  while (WaitReadable(connection)) {
    // One byte of room beyond a report makes an overlong message show up in the length check.
    uint8_t report[kReportSize + 1];
    const ssize_t got = recv(connection, report, sizeof report, 0);
    if (got <= 0) return;
    // Every message from the host must be one whole output report.
    EXPECT_EQ(got, static_cast<ssize_t>(kReportSize));
    std::deque<VirtualHidDevice::PendingAnswer> outbox;
    m_controller->OnOutputReport(report, static_cast<size_t>(got), 0, outbox);
    if (m_controller->WantsUnplug()) return;
    for (const VirtualHidDevice::PendingAnswer& answer : outbox) {
      const uint8_t* bytes = idFirst ? answer.report.data() : answer.report.data() + 1;
      const size_t length = idFirst ? kReportSize : kReportSize - 1;
      // MSG_NOSIGNAL turns a vanished peer into an error here; otherwise SIGPIPE would end the
      // test process.
      if (send(connection, bytes, length, MSG_NOSIGNAL) != static_cast<ssize_t>(length)) return;
      idFirst = !idFirst;
    }
  }
}

}  // namespace halvex::testing
