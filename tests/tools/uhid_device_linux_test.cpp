/*
 * Tests the uhid device against a FIFO in a temporary folder instead of the kernel. The device and
 * the test open the same FIFO, so whatever one writes waits there for whoever reads next. Each
 * test therefore takes the create event with Next before it puts in an event of its own; otherwise
 * the device would read back its own create event. Two plain tests cover a missing node and the
 * report descriptor.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/uhid.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "hid/report_framing_linux.h"
#include "tools/uhid_controller/report_descriptor.h"
#include "tools/uhid_controller/uhid_device.h"

namespace halvex {
namespace {

// A FIFO stands in for /dev/uhid: what the device writes can be read back, and events put in
// are what the device reads, one uhid_event at a time.
class UhidDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the template has to be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/uhid-device-test.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    m_folder = folder;
    m_path = m_folder + "/uhid";
    ASSERT_EQ(mkfifo(m_path.c_str(), 0600), 0);
  }
  void TearDown() override {
    // The device goes first, while the FIFO is still there. The FIFO is unlinked before rmdir,
    // which removes empty folders only.
    device.Destroy();
    if (m_other >= 0) close(m_other);
    unlink(m_path.c_str());
    rmdir(m_folder.c_str());
  }

  void Create() {
    ASSERT_TRUE(device.Create({"pad", 0x1209, 0x3208}, m_path.c_str())) << std::strerror(errno);
    // The device's open end keeps its create event in the FIFO until this second end reads it.
    // O_RDWR opens without waiting for a partner, and O_NONBLOCK makes a read of an empty FIFO
    // fail with EAGAIN instead of hanging the test.
    m_other = open(m_path.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(m_other, 0);
  }

  // Takes the oldest event out of the FIFO and requires a full uhid_event, so an event that the
  // device writes short fails here.
  uhid_event Next() {
    uhid_event event{};
    EXPECT_EQ(read(m_other, &event, sizeof event), static_cast<ssize_t>(sizeof event));
    return event;
  }

  bool NothingMore() {
    uhid_event event{};
    return read(m_other, &event, sizeof event) < 0 && errno == EAGAIN;
  }

  void Put(const uhid_event& event) {
    ASSERT_EQ(write(m_other, &event, sizeof event), static_cast<ssize_t>(sizeof event));
  }

  UhidDevice device;

 private:
  std::string m_folder;
  std::string m_path;
  // Stays -1 until Create has opened the FIFO, so TearDown closes nothing in a test that failed
  // earlier.
  int m_other = -1;
};

TEST_F(UhidDeviceTest, CreatesAUsbDeviceWithTheControllersIdsAndDescriptor) {
  Create();
  const uhid_event event = Next();
  ASSERT_EQ(event.type, UHID_CREATE2);
  const uhid_create2_req& create = event.u.create2;
  EXPECT_EQ(create.bus, BUS_USB);
  EXPECT_EQ(create.vendor, 0x1209u);
  EXPECT_EQ(create.product, 0x3208u);
  EXPECT_STREQ(reinterpret_cast<const char*>(create.name), "pad");
  // The size is asserted first because it bounds the memcmp below.
  ASSERT_EQ(create.rd_size, sizeof kControllerReportDescriptor);
  EXPECT_EQ(std::memcmp(create.rd_data, kControllerReportDescriptor, create.rd_size), 0);
}

TEST_F(UhidDeviceTest, SendsInputReportsOfSixtyFourBytesAndIsDestroyedOnce) {
  Create();
  Next();
  uint8_t data[64];
  // The bytes run from 1 to 64, all different, so a report that is shifted or cut short cannot
  // compare equal.
  for (size_t i = 0; i < sizeof data; ++i) data[i] = static_cast<uint8_t>(i + 1);
  ASSERT_TRUE(device.SendInput(data, sizeof data));
  const uhid_event input = Next();
  ASSERT_EQ(input.type, UHID_INPUT2);
  ASSERT_EQ(input.u.input2.size, 64);
  EXPECT_EQ(std::memcmp(input.u.input2.data, data, 64), 0);

  device.Destroy();
  EXPECT_FALSE(device.Exists());
  EXPECT_EQ(Next().type, UHID_DESTROY);
  // A second Destroy must write nothing, or the kernel would be told twice about one device.
  device.Destroy();
  EXPECT_TRUE(NothingMore());
}

TEST_F(UhidDeviceTest, ReadsOutputReportsWithTheReportIdFirst) {
  Create();
  Next();
  uhid_event output{};
  output.type = UHID_OUTPUT;
  // One report id byte plus 64 data bytes. The id is zero but still takes its place, so the last
  // data byte is at index 64.
  output.u.output.size = 65;
  output.u.output.data[0] = 0;
  output.u.output.data[1] = 0x05;
  output.u.output.data[64] = 0xAB;
  output.u.output.rtype = UHID_OUTPUT_REPORT;
  Put(output);
  UhidDevice::Event event;
  ASSERT_TRUE(device.ReadEvent(event));
  ASSERT_TRUE(event.isOutput);
  ASSERT_EQ(event.report.size(), 65u);
  EXPECT_EQ(event.report[1], 0x05);
  EXPECT_EQ(event.report[64], 0xAB);
}

// A process that asks for a feature report would otherwise wait out the kernel's time-out.
TEST_F(UhidDeviceTest, RefusesReportRequestsAtOnce) {
  Create();
  Next();
  uhid_event request{};
  request.type = UHID_GET_REPORT;
  // The reply must repeat this id, since the kernel uses it to match a reply to its waiting
  // request.
  request.u.get_report.id = 42;
  Put(request);
  UhidDevice::Event event;
  ASSERT_TRUE(device.ReadEvent(event));
  // ReadEvent succeeds for an event that is no output report; callers have to check isOutput
  // before they use the report.
  EXPECT_FALSE(event.isOutput);
  const uhid_event reply = Next();
  ASSERT_EQ(reply.type, UHID_GET_REPORT_REPLY);
  EXPECT_EQ(reply.u.get_report_reply.id, 42u);
  EXPECT_EQ(reply.u.get_report_reply.err, EIO);
}

TEST(UhidDeviceCreateTest, FailsWithTheErrorOfTheMissingNode) {
  UhidDevice device;
  EXPECT_FALSE(device.Create({"pad", 0x1209, 0x3208}, "/nonexistent/uhid"));
  // Create has to leave the errno of the failed open in place, because it is the caller's only
  // word on the reason.
  EXPECT_EQ(errno, ENOENT);
  EXPECT_FALSE(device.Exists());
}

// hidraw hands out the reports of a descriptor without report ids as bare data bytes, which
// is how the programs read the controller.
TEST(ControllerReportDescriptorTest, NumbersNoReports) {
  EXPECT_FALSE(
      DescriptorUsesReportIds(kControllerReportDescriptor, sizeof kControllerReportDescriptor));
}

}  // namespace
}  // namespace halvex
