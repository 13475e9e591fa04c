/*
 * Drives the Linux HID transport without real hardware. Most tests hand it one end of a socket
 * pair and play the device on the other, so framing, timeouts, unplugging and dead handles can be
 * provoked at will. The rest use /dev/null, absent paths, temporary files and whatever nodes the
 * machine has. Permission checks run in a forked child that has given up root, and their outcome
 * comes back as an exit status, because test failures recorded in a child would be lost with it.
 */
#include "hid/transport_linux.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "hid/node_access_linux.h"

namespace halvex {
namespace {

void Fill(uint8_t (&report)[kReportSize], uint8_t value) {
  std::fill(std::begin(report), std::end(report), value);
}

bool AllEqual(const uint8_t (&report)[kReportSize], uint8_t value) {
  return std::all_of(std::begin(report), std::end(report),
                     [value](uint8_t byte) { return byte == value; });
}

// A datagram socket keeps report boundaries the way a hidraw node does: one read, one report.
class AdoptedNodeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int ends[2];
    // SEQPACKET keeps message boundaries like a datagram socket but is also connection-based, so
    // closing one end shows at the other as end of stream. The unplug and close tests depend on
    // that.
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
    m_node = ends[0];
    m_device = ends[1];
  }
  void TearDown() override {
    // Only the device end is closed here. Close on an adopted handle closes m_node, so closing it
    // again could hit an unrelated descriptor that was given the same number.
    if (m_device >= 0) close(m_device);
  }

  HidHandle Adopt(bool numberedReports) { return m_transport.AdoptFd(m_node, numberedReports); }
  void DeviceSends(const std::vector<uint8_t>& report) {
    ASSERT_EQ(write(m_device, report.data(), report.size()), static_cast<ssize_t>(report.size()));
  }
  void Unplug() {
    close(m_device);
    // Keeps TearDown from closing the same number a second time.
    m_device = -1;
  }

  LinuxHidTransport m_transport;
  int m_node = -1;
  int m_device = -1;
};

TEST_F(AdoptedNodeTest, UnnumberedReportArrivesBehindIdZero) {
  const HidHandle handle = Adopt(false);
  std::vector<uint8_t> answer(64);
  // The values run from 0x80 to 0xBF without repeating, so a shift by one byte would show. 64
  // bytes go in and 65 come out: answer[0], 0x80, must land in report[1].
  for (size_t i = 0; i < answer.size(); ++i) answer[i] = static_cast<uint8_t>(0x80 + i);
  DeviceSends(answer);
  uint8_t report[kReportSize];
  // With 0xEE in every byte beforehand, the 0x00 found in report[0] must have been written by the
  // read.
  Fill(report, 0xEE);
  ASSERT_EQ(m_transport.ReadReport(handle, report, 1000), ReadResult::kReport);
  EXPECT_EQ(report[0], 0x00);
  EXPECT_EQ(std::vector<uint8_t>(report + 1, report + kReportSize), answer);
}

TEST_F(AdoptedNodeTest, NumberedReportKeepsItsId) {
  const HidHandle handle = Adopt(true);
  // With numbered reports the id is already part of the 65 bytes, so they must arrive unshifted,
  // with no extra zero in front.
  std::vector<uint8_t> answer(65, 0x5A);
  answer[0] = 0x03;
  DeviceSends(answer);
  uint8_t report[kReportSize];
  ASSERT_EQ(m_transport.ReadReport(handle, report, 1000), ReadResult::kReport);
  EXPECT_EQ(report[0], 0x03);
  EXPECT_EQ(std::vector<uint8_t>(report + 1, report + kReportSize), std::vector<uint8_t>(64, 0x5A));
}

TEST_F(AdoptedNodeTest, SilenceTimesOutAndLeavesTheReportAlone) {
  const HidHandle handle = Adopt(false);
  uint8_t report[kReportSize];
  Fill(report, 0xEE);
  EXPECT_EQ(m_transport.ReadReport(handle, report, 20), ReadResult::kTimedOut);
  EXPECT_TRUE(AllEqual(report, 0xEE));
  // The same handle still delivers what comes later.
  DeviceSends(std::vector<uint8_t>(64, 0x11));
  EXPECT_EQ(m_transport.ReadReport(handle, report, 1000), ReadResult::kReport);
}

// The report is queued before the close, so data and hang-up are both pending when the first read
// starts. The data must win. By the second read only the hang-up is left, and that must come out
// as a failed wait, not as a timeout.
TEST_F(AdoptedNodeTest, UnpluggedDeviceFailsTheWaitAfterItsLastReport) {
  const HidHandle handle = Adopt(false);
  DeviceSends(std::vector<uint8_t>(64, 0x22));
  Unplug();
  uint8_t report[kReportSize];
  ASSERT_EQ(m_transport.ReadReport(handle, report, 1000), ReadResult::kReport);
  EXPECT_EQ(report[1], 0x22);
  Fill(report, 0xEE);
  EXPECT_EQ(m_transport.ReadReport(handle, report, 1000), ReadResult::kWaitFailed);
  EXPECT_TRUE(AllEqual(report, 0xEE));
}

TEST_F(AdoptedNodeTest, WriteSendsIdAndDataExactly) {
  const HidHandle handle = Adopt(false);
  uint8_t frame[kReportSize];
  for (size_t i = 0; i < kReportSize; ++i) frame[i] = static_cast<uint8_t>(i);
  ASSERT_TRUE(m_transport.WriteReport(handle, frame, kReportSize));
  // Eight bytes more than a report: anything sent beyond the 65 bytes would raise the count that
  // read returns instead of being cut off unseen. The id byte is sent on an unnumbered handle too.
  uint8_t received[kReportSize + 8];
  ASSERT_EQ(read(m_device, received, sizeof received), static_cast<ssize_t>(kReportSize));
  EXPECT_TRUE(std::equal(frame, frame + kReportSize, received));
}

TEST_F(AdoptedNodeTest, ClosedAndUnknownHandlesDoNothing) {
  const HidHandle closed = Adopt(false);
  m_transport.Close(closed);
  // Three kinds of dead handle: one that was valid once, the invalid constant, and a number that
  // was not handed out. They must give kNotOpen, which callers can tell from the kWaitFailed of an
  // unplugged device.
  for (HidHandle handle : {closed, kInvalidHidHandle, HidHandle{12345}}) {
    SCOPED_TRACE(handle);
    uint8_t report[kReportSize];
    Fill(report, 0xEE);
    EXPECT_EQ(m_transport.ReadReport(handle, report, 20), ReadResult::kNotOpen);
    EXPECT_TRUE(AllEqual(report, 0xEE));
    EXPECT_FALSE(m_transport.WriteReport(handle, report, kReportSize));
    uint16_t vendorId = 1;
    uint16_t productId = 2;
    EXPECT_FALSE(m_transport.GetAttributes(handle, vendorId, productId));
  }
  // Closing the handle closed the node: the device end sees the hang-up.
  uint8_t byte;
  EXPECT_EQ(read(m_device, &byte, 1), 0);
}

TEST(LinuxHidTransportTest, FailedWriteIsReported) {
  LinuxHidTransport transport;
  // The descriptor is valid but read-only, so the handle is accepted and it is the system's write
  // that fails.
  const HidHandle handle = transport.AdoptFd(open("/dev/null", O_RDONLY | O_CLOEXEC), false);
  const uint8_t frame[kReportSize] = {};
  EXPECT_FALSE(transport.WriteReport(handle, frame, kReportSize));
}

TEST(LinuxHidTransportTest, AttributesNeedAHidrawNode) {
  LinuxHidTransport transport;
  // Open does not check what kind of node it gets, so /dev/null opens. Only asking for the ids
  // shows that it is no HID device.
  const HidHandle handle = transport.Open("/dev/null", HidAccess::kReadWrite);
  ASSERT_NE(handle, kInvalidHidHandle);
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  EXPECT_FALSE(transport.GetAttributes(handle, vendorId, productId));
}

TEST(LinuxHidTransportTest, MissingNodeRecordsEnoentForEveryAccess) {
  LinuxHidTransport transport;
  for (HidAccess access : {HidAccess::kReadWrite, HidAccess::kWrite, HidAccess::kRead}) {
    EXPECT_EQ(transport.Open("/dev/hidraw-halvex-missing", access), kInvalidHidHandle);
    EXPECT_EQ(transport.LastOpenError(), ENOENT);
  }
}

TEST(LinuxHidTransportTest, EnumerationListsEachNodeOnce) {
  LinuxHidTransport transport;
  // The stale entry shows that Enumerate replaces the list instead of adding to it. The checks
  // below also hold for an empty list, so a machine without HID nodes passes.
  std::vector<HidInterfaceInfo> interfaces = {{"stale", 1, 2}};
  ASSERT_TRUE(transport.Enumerate(interfaces));
  std::vector<std::string> paths;
  for (const HidInterfaceInfo& info : interfaces) {
    EXPECT_FALSE(info.path.empty());
    paths.push_back(info.path);
  }
  EXPECT_EQ(std::find(paths.begin(), paths.end(), "stale"), paths.end());
  // adjacent_find compares neighbours only, so equal paths must first be brought together.
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(std::adjacent_find(paths.begin(), paths.end()), paths.end());
}

// Root opens everything, so permission failures are seen from a child that gave up root.
// The child reports through its exit status: 0 when every check held.
int RunUnprivileged(const std::function<bool()>& checks) {
  const pid_t child = fork();
  if (child == 0) {
    // The group goes first: once the user id is given up, the process may no longer change its
    // group. Status 77 tells ExpectInChild to skip.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(77);
    // _exit leaves without running the exit handlers or flushing the buffers copied from the
    // parent.
    _exit(checks() ? 0 : 1);
  }
  int status = 0;
  // -1 cannot be mistaken for an exit status, which lies between 0 and 255. It also covers a child
  // killed by a signal.
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

class PermissionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_denied = MakeNode(0600);
    m_open = MakeNode(0666);
  }
  void TearDown() override {
    unlink(m_denied.c_str());
    unlink(m_open.c_str());
  }
  static std::string MakeNode(mode_t mode) {
    // A writable array, because mkstemp replaces the X characters in place.
    char name[] = "/tmp/halvex-node-XXXXXX";
    const int fd = mkstemp(name);
    EXPECT_GE(fd, 0);
    // mkstemp creates the file as 0600. fchmod is not subject to the umask, so 0666 really opens
    // the file to everyone.
    fchmod(fd, mode);
    close(fd);
    return name;
  }
  void ExpectInChild(const std::function<bool()>& checks) {
    const int status = RunUnprivileged(checks);
    // The skip returns from this helper only, so a test should have nothing left to do after
    // calling it.
    if (status == 77) GTEST_SKIP() << "cannot drop root here";
    EXPECT_EQ(status, 0);
  }

  std::string m_denied;
  std::string m_open;
};

TEST_F(PermissionTest, OpenRecordsThatTheNodeIsThereButClosed) {
  ExpectInChild([&] {
    LinuxHidTransport transport;
    return transport.Open(m_denied, HidAccess::kReadWrite) == kInvalidHidHandle &&
           transport.LastOpenError() == EACCES;
  });
}

TEST_F(PermissionTest, OnlyNodesClosedToThisUserAreListed) {
  ExpectInChild([&] {
    const std::vector<std::string> denied =
        NodesDeniedToThisUser({m_open, "/dev/hidraw-halvex-missing", m_denied});
    return denied == std::vector<std::string>{m_denied};
  });
}

}  // namespace
}  // namespace halvex
