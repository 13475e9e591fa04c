/*
 * Plays the controller at the far end of a Unix socket and checks how the transport turns messages
 * into HID reports and back. Enumerate makes the connection, Open gives handles on it, and the
 * peer must accept before it can send or receive; Connect runs these steps in that order. The test
 * drives both ends in turn, which works because the kernel holds connections and messages until
 * the other side picks them up. After a hang-up the old handles stay dead and a new listing is
 * needed.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "hid/controller_id.h"
#include "hid/transport_socket.h"
#include "tests/support/update_rig.h"

namespace halvex::testing {
namespace {

// The other end of the socket, driven step by step by the test.
class Peer {
 public:
  explicit Peer(const std::string& path) {
    // Zeroed so that sun_path ends in a zero byte, which the memcpy below does not bring along.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.data(), path.size());
    m_listenFd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    EXPECT_EQ(bind(m_listenFd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    // From here on a client can connect before Accept is called; the connection waits in the
    // queue.
    EXPECT_EQ(listen(m_listenFd, 4), 0);
  }
  ~Peer() {
    HangUp();
    close(m_listenFd);
  }

  // Blocks until a connection is there. It overwrites m_fd, so hang up the previous connection
  // first.
  void Accept() { m_fd = accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC); }
  void Send(const std::vector<uint8_t>& message) {
    ASSERT_EQ(send(m_fd, message.data(), message.size(), 0), static_cast<ssize_t>(message.size()));
  }
  std::vector<uint8_t> Receive() {
    // Larger than a 65-byte report, so a message that is too long shows up as a wrong size. A
    // hang-up and an error both give an empty vector.
    std::vector<uint8_t> message(100);
    const ssize_t got = recv(m_fd, message.data(), message.size(), 0);
    message.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return message;
  }
  void HangUp() {
    if (m_fd >= 0) close(m_fd);
    m_fd = -1;
  }

 private:
  int m_listenFd = -1;
  int m_fd = -1;
};

std::vector<uint8_t> Bytes(size_t count, uint8_t first) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}

class SocketTransport : public ::testing::Test {
 protected:
  // Lists the controller (connecting) and opens a handle on it, as CHid does.
  HidHandle Connect(HidAccess access) {
    std::vector<HidInterfaceInfo> interfaces;
    // EXPECT and not ASSERT, since ASSERT returns without a value and this function must return a
    // handle.
    EXPECT_TRUE(transport.Enumerate(interfaces));
    EXPECT_EQ(interfaces.size(), 1u);
    const HidHandle handle = transport.Open(transport.DevicePath(), access);
    peer.Accept();
    return handle;
  }

  // The order of these members matters: the directory must exist before the peer binds a socket in
  // it, and it goes last. The transport is built before anybody listens, so it cannot connect
  // until it is asked to list.
  TempDir dir;
  const std::string path = dir.Path("c.sock");
  SocketHidTransport transport{path};
  Peer peer{path};
};

TEST_F(SocketTransport, ListsOneControllerWhileSomebodyListens) {
  std::vector<HidInterfaceInfo> interfaces;
  ASSERT_TRUE(transport.Enumerate(interfaces));
  ASSERT_EQ(interfaces.size(), 1u);
  EXPECT_EQ(interfaces[0].path, "socket:" + path);
  EXPECT_EQ(interfaces[0].vendorId, CONTROLLER_VID);
  EXPECT_EQ(interfaces[0].productId, kControllerPid);

  SocketHidTransport nobody(dir.Path("nobody.sock"));
  // No controller is a valid answer, not an error: the call succeeds, and the entry left from the
  // first listing must be gone.
  ASSERT_TRUE(nobody.Enumerate(interfaces));
  EXPECT_TRUE(interfaces.empty());
  EXPECT_EQ(nobody.Open(nobody.DevicePath(), HidAccess::kRead), kInvalidHidHandle);
}

TEST_F(SocketTransport, SendsEachOutputReportAsOneMessage) {
  const HidHandle handle = Connect(HidAccess::kWrite);
  const std::vector<uint8_t> report = Bytes(kReportSize, 0);
  ASSERT_TRUE(transport.WriteReport(handle, report.data(), report.size()));
  EXPECT_EQ(peer.Receive(), report);
}

struct Framing {
  const char* name;
  std::vector<uint8_t> message;
  std::vector<uint8_t> report;  // report id, then the 64 data bytes

  // Without this, GoogleTest would print the raw bytes of the struct when a case fails.
  friend void PrintTo(const Framing& framing, std::ostream* os) { *os << framing.name; }
};

class SocketTransportFraming : public SocketTransport,
                               public ::testing::WithParamInterface<Framing> {};

// A message of 64 bytes is data alone and gets id 0 in front; one of 65 already starts with its
// id. Three bytes {1, 2, 3} become {0, 1, 2, 3} and 61 zeros. In the long case, 71 bytes come in,
// the first 65 are kept and the last 6 dropped.
TEST_P(SocketTransportFraming, BringsAnswersIntoReportForm) {
  const HidHandle handle = Connect(HidAccess::kRead);
  peer.Send(GetParam().message);
  uint8_t report[kReportSize];
  ASSERT_EQ(transport.ReadReport(handle, report, 1000), ReadResult::kReport);
  EXPECT_EQ(std::vector<uint8_t>(report, report + kReportSize), GetParam().report);
}

std::vector<uint8_t> Concat(std::vector<uint8_t> a, const std::vector<uint8_t>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

INSTANTIATE_TEST_SUITE_P(
    Messages, SocketTransportFraming,
    ::testing::Values(
        Framing{"DataBytesAlone", Bytes(64, 1), Concat({0}, Bytes(64, 1))},
        Framing{"ReportIdFirst", Concat({7}, Bytes(64, 1)), Concat({7}, Bytes(64, 1))},
        Framing{"ShortPaddedWithZeros", Bytes(3, 1),
                Concat(Concat({0}, Bytes(3, 1)), std::vector<uint8_t>(61, 0))},
        Framing{"LongCutAfterTheReport", Concat({7}, Bytes(70, 1)), Concat({7}, Bytes(64, 1))}),
    [](const ::testing::TestParamInfo<Framing>& info) { return std::string(info.param.name); });

TEST_F(SocketTransport, PassesOverEmptyMessagesAndTimesOutWhenNothingComes) {
  const HidHandle handle = Connect(HidAccess::kRead);
  uint8_t report[kReportSize] = {};
  EXPECT_EQ(transport.ReadReport(handle, report, 50), ReadResult::kTimedOut);
  // To recv an empty message looks like a hang-up, since both return 0. The transport must tell
  // them apart and keep waiting for the real report behind it.
  peer.Send({});
  peer.Send(Bytes(64, 9));
  ASSERT_EQ(transport.ReadReport(handle, report, 1000), ReadResult::kReport);
  EXPECT_EQ(report[1], 9);
}

// A hang-up is an unplugging: the handles of that connection stay dead, and the next listing
// connects anew.
TEST_F(SocketTransport, HangUpUnplugsUntilTheNextListing) {
  const HidHandle reader = Connect(HidAccess::kRead);
  // A second handle on the connection already made, so it needs no Accept, and the one hang-up
  // must kill both.
  const HidHandle writer = transport.Open(transport.DevicePath(), HidAccess::kWrite);
  peer.HangUp();
  uint8_t report[kReportSize];
  EXPECT_EQ(transport.ReadReport(reader, report, 1000), ReadResult::kWaitFailed);
  const std::vector<uint8_t> frame = Bytes(kReportSize, 0);
  EXPECT_FALSE(transport.WriteReport(writer, frame.data(), frame.size()));
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  EXPECT_FALSE(transport.GetAttributes(writer, vendorId, productId));

  const HidHandle again = Connect(HidAccess::kWrite);
  ASSERT_NE(again, kInvalidHidHandle);
  EXPECT_TRUE(transport.WriteReport(again, frame.data(), frame.size()));
  EXPECT_EQ(peer.Receive(), frame);
  // The old handle must not slip onto the new connection, even though that one now works.
  EXPECT_FALSE(transport.WriteReport(writer, frame.data(), frame.size()));
}

// A peer that stops reading must not hold the writer for ever.
TEST_F(SocketTransport, WriteFailsWhenThePeerStopsReading) {
  const HidHandle handle = Connect(HidAccess::kWrite);
  const std::vector<uint8_t> frame = Bytes(kReportSize, 0);
  bool failed = false;
  // The peer never receives, so the kernel's queue fills up and a write must then fail instead of
  // blocking. The limit, 6.5 million bytes in all, ends the test if every write were taken.
  for (int i = 0; i < 100000 && !failed; ++i) {
    failed = !transport.WriteReport(handle, frame.data(), frame.size());
  }
  EXPECT_TRUE(failed);
}

}  // namespace
}  // namespace halvex::testing
