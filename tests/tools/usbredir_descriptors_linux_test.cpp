/*
 * Tests the USB descriptors of the emulated controller and its answers to control requests. The
 * device descriptor is compared byte for byte, while the configuration is walked descriptor by
 * descriptor, so its parts are checked by meaning. The table of control requests then uses those
 * same builders for its expected data, which ties what a host is sent to the descriptors tested
 * before.
 */
#include <gtest/gtest.h>

#include <vector>

#include "tools/uhid_controller/report_descriptor.h"
#include "tools/usbredir_controller/usb_descriptors.h"

namespace halvex {
namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint16_t kVid = 0x1209;
constexpr uint16_t kPid = 0x3208;

TEST(UsbDescriptorsTest, DeviceDescriptorNamesTheControllerAsAFullSpeedDeviceOfOneConfiguration) {
  // Values of two bytes are little-endian: vendor 0x1209 appears as 0x09, 0x12 and product 0x3208
  // as 0x08, 0x32. Near the end, 1, 2, 0 are the string indexes of manufacturer, product and
  // serial number, where 0 means that there is none.
  const Bytes expected = {18,   1,    0x00, 0x02, 0,    0, 0, 64, 0x09,
                          0x12, 0x08, 0x32, 0x00, 0x01, 1, 2, 0,  1};
  EXPECT_EQ(UsbDeviceDescriptor(kVid, kPid), expected);
}

// Walks the configuration as usbcore parses it: every descriptor's length adds up to the total,
// one HID interface with a HID descriptor announcing the report descriptor's length, and the
// two interrupt endpoints of 64 bytes polled every frame.
TEST(UsbDescriptorsTest, ConfigurationHoldsOneHidInterfaceWithItsTwoInterruptEndpoints) {
  const Bytes configuration = UsbConfigurationDescriptor();
  ASSERT_GE(configuration.size(), 9u);
  EXPECT_EQ(configuration[0], 9);
  EXPECT_EQ(configuration[1], 2);
  // The shift binds tighter than the OR, so this joins the low byte at 2 and the high byte at 3
  // into the total length.
  EXPECT_EQ(configuration[2] | configuration[3] << 8, static_cast<int>(configuration.size()));
  EXPECT_EQ(configuration[4], 1);  // interfaces
  int interfaces = 0, hidDescriptors = 0;
  std::vector<std::pair<uint8_t, uint8_t>> endpoints;  // address, interval
  // Starts behind the configuration's own 9 bytes and steps by the length in each descriptor's
  // first byte.
  for (size_t at = configuration[0]; at < configuration.size(); at += configuration[at]) {
    // A length of zero would keep the walk at the same place for ever, and the next check keeps a
    // descriptor from reaching past the end.
    ASSERT_GT(configuration[at], 0);
    ASSERT_LE(at + configuration[at], configuration.size());
    const uint8_t* d = &configuration[at];
    switch (d[1]) {
      case 4:
        ++interfaces;
        EXPECT_EQ(d[4], 2);  // endpoints
        EXPECT_EQ(d[5], 3);  // HID
        break;
      case 0x21:
        ++hidDescriptors;
        EXPECT_EQ(d[6], 0x22);
        // A host asks for as many report descriptor bytes as are announced here, so this must
        // follow any change to the descriptor array.
        EXPECT_EQ(d[7] | d[8] << 8, static_cast<int>(sizeof kControllerReportDescriptor));
        break;
      case 5:
        EXPECT_EQ(d[3], 3);  // interrupt
        EXPECT_EQ(d[4] | d[5] << 8, 64);
        endpoints.emplace_back(d[2], d[6]);
        break;
      default:
        ADD_FAILURE() << "descriptor of type " << int(d[1]);
    }
  }
  EXPECT_EQ(interfaces, 1);
  EXPECT_EQ(hidDescriptors, 1);
  // Bit 7 of an address gives the direction: 0x81 is endpoint 1 towards the host, 0x01 is endpoint
  // 1 towards the device. The comparison also fixes their order.
  const std::vector<std::pair<uint8_t, uint8_t>> expected = {{0x81, 1}, {0x01, 1}};
  EXPECT_EQ(endpoints, expected);
}

TEST(UsbDescriptorsTest, AnswersTheRequestsOfEnumerationAndUsbhidAndStallsTheRest) {
  const Bytes device = UsbDeviceDescriptor(kVid, kPid);
  const Bytes configuration = UsbConfigurationDescriptor();
  const Bytes report(std::begin(kControllerReportDescriptor),
                     std::end(kControllerReportDescriptor));
  // A string descriptor counts its two header bytes and two bytes for each UTF-16 character: 2 + 6
  // * 2 = 14.
  const Bytes manufacturer = {14, 3, 'H', 0, 'a', 0, 'l', 0, 'v', 0, 'e', 0, 'x', 0};
  struct Case {
    const char* what;
    // The fields are request type, request, value, index and length. For a descriptor request the
    // high byte of value is the descriptor type and the low byte its number, so 0x0301 asks for
    // string 1.
    UsbSetup setup;
    bool stall;
    Bytes data;
  };
  // The length in a request is an upper limit: asking for 8 bytes of the 18-byte device descriptor
  // returns the first 8, and asking for 255 returns the whole descriptor without padding. Requests
  // that succeed with nothing to return, such as set idle, differ from refused ones only in the
  // stall flag.
  const std::vector<Case> cases = {
      {"device descriptor", {0x80, 6, 0x0100, 0, 64}, false, device},
      {"device descriptor's first 8 bytes",
       {0x80, 6, 0x0100, 0, 8},
       false,
       Bytes(device.begin(), device.begin() + 8)},
      {"configuration head",
       {0x80, 6, 0x0200, 0, 9},
       false,
       Bytes(configuration.begin(), configuration.begin() + 9)},
      {"whole configuration", {0x80, 6, 0x0200, 0, 255}, false, configuration},
      {"languages", {0x80, 6, 0x0300, 0, 255}, false, {4, 3, 0x09, 0x04}},
      {"manufacturer", {0x80, 6, 0x0301, 0x0409, 255}, false, manufacturer},
      {"string that does not exist", {0x80, 6, 0x0309, 0x0409, 255}, true, {}},
      {"device qualifier of a full-speed device", {0x80, 6, 0x0600, 0, 10}, true, {}},
      {"other-speed configuration", {0x80, 6, 0x0700, 0, 9}, true, {}},
      {"report descriptor", {0x81, 6, 0x2200, 0, 255}, false, report},
      {"report descriptor of an interface that does not exist",
       {0x81, 6, 0x2200, 1, 255},
       true,
       {}},
      {"device status", {0x80, 0, 0, 0, 2}, false, {0, 0}},
      {"endpoint status", {0x82, 0, 0, 0x81, 2}, false, {0, 0}},
      {"configuration", {0x80, 8, 0, 0, 1}, false, {1}},
      {"set configuration 1", {0x00, 9, 1, 0, 0}, false, {}},
      {"set configuration 0", {0x00, 9, 0, 0, 0}, false, {}},
      {"set configuration 2", {0x00, 9, 2, 0, 0}, true, {}},
      {"set idle", {0x21, 0x0A, 0, 0, 0}, false, {}},
      {"set protocol", {0x21, 0x0B, 1, 0, 0}, false, {}},
      {"clear endpoint halt", {0x02, 1, 0, 0x81, 0}, false, {}},
      {"get report: no feature reports", {0xA1, 1, 0x0300, 0, 64}, true, {}},
      {"set report: no feature reports", {0x21, 9, 0x0300, 0, 64}, true, {}},
      {"set address is the host controller's", {0x00, 5, 3, 0, 0}, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The call gets no state from earlier cases, so each row stands alone and rows can be added
    // anywhere.
    const UsbControlAnswer answer = AnswerControlRequest(c.setup, kVid, kPid);
    EXPECT_EQ(answer.stall, c.stall);
    EXPECT_EQ(answer.data, c.data);
  }
}

TEST(UsbDescriptorsTest, DeviceDescriptorCarriesTheVendorAsked) {
  // Uses another vendor than the rest of the tests, so a vendor fixed in the descriptor would
  // show: 0x045E must come out as 0x5E, 0x04.
  const UsbControlAnswer answer = AnswerControlRequest({0x80, 6, 0x0100, 0, 18}, 0x045E, 0x3208);
  ASSERT_EQ(answer.data.size(), 18u);
  EXPECT_EQ(answer.data[8] | answer.data[9] << 8, 0x045E);
  EXPECT_EQ(answer.data[10] | answer.data[11] << 8, 0x3208);
}

}  // namespace
}  // namespace halvex
