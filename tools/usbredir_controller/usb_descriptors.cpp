/*
 * Answers the control requests by which a USB host identifies and configures the HID device.
 * AnswerControlRequest sorts them by request type and code and passes descriptor requests to a
 * helper for the device or the interface; these build the bytes, and Data cuts them to the length
 * the host asked for. An answer with a true first field refuses the request. No state is kept
 * between calls, so an answer depends only on the setup packet and the ids passed in.
 */
#include "tools/usbredir_controller/usb_descriptors.h"

#include <algorithm>
#include <iterator>
#include <string_view>

#include "tools/uhid_controller/report_descriptor.h"

namespace halvex {
namespace {

// Descriptor types as USB and HID number them. They serve twice: as the second byte of a
// descriptor and as the high byte of the value in a request for one.
constexpr uint8_t kDescriptorDevice = 1;
constexpr uint8_t kDescriptorConfiguration = 2;
constexpr uint8_t kDescriptorString = 3;
constexpr uint8_t kDescriptorInterface = 4;
constexpr uint8_t kDescriptorEndpoint = 5;
constexpr uint8_t kDescriptorHid = 0x21;
constexpr uint8_t kDescriptorReport = 0x22;

// Request codes. The last two belong to the HID class, the others are standard USB requests.
constexpr uint8_t kGetStatus = 0;
constexpr uint8_t kClearFeature = 1;
constexpr uint8_t kGetDescriptor = 6;
constexpr uint8_t kGetConfiguration = 8;
constexpr uint8_t kSetConfiguration = 9;
constexpr uint8_t kSetIdle = 0x0A;
constexpr uint8_t kSetProtocol = 0x0B;

// Request types: bit 7 set means data flows to the host, bits 5 and 6 tell standard from class
// requests, and the low bits name the recipient. So 0x21 is a class request to an interface, and
// 0x81 a standard one that reads from it.
constexpr uint8_t kToHostFromDevice = 0x80;
constexpr uint8_t kToHostFromInterface = 0x81;
constexpr uint8_t kToHostFromEndpoint = 0x82;
constexpr uint8_t kToDevice = 0x00;
constexpr uint8_t kToEndpoint = 0x02;
constexpr uint8_t kClassToInterface = 0x21;

constexpr uint8_t kConfigurationValue = 1;
// These numbers are positions in kStrings counted from 1, as string 0 is the language list; keep
// them in step with the array's order.
constexpr uint8_t kManufacturerString = 1;
constexpr uint8_t kProductString = 2;
constexpr std::string_view kStrings[] = {"Halvex", "Halvex controller in update mode"};

// USB sends 16-bit fields low byte first, so 0x3208 goes out as 0x08, 0x32.
uint8_t Low(uint16_t value) {
  return static_cast<uint8_t>(value & 0xFF);
}
uint8_t High(uint16_t value) {
  return static_cast<uint8_t>(value >> 8);
}

std::vector<uint8_t> HidDescriptor() {
  constexpr uint16_t reportLength = sizeof kControllerReportDescriptor;
  // HID release 1.11, no country code, one report descriptor. Its length is taken from the array
  // itself, so the size announced here follows any change to the report descriptor.
  return {9,
          kDescriptorHid,
          0x11,
          0x01,
          0,
          1,
          kDescriptorReport,
          Low(reportLength),
          High(reportLength)};
}

// String 0 lists the languages (US English alone); the others are ASCII as UTF-16LE.
std::vector<uint8_t> StringDescriptor(uint8_t index) {
  if (index == 0) return {4, kDescriptorString, 0x09, 0x04};
  // With two strings, index 2 is the last one; index 3 gives an empty list, which Data turns into
  // a refusal.
  if (index > std::size(kStrings)) return {};
  const std::string_view text = kStrings[index - 1];
  // The length byte counts the header and two bytes per character: "Halvex" gives 2 + 12 = 14. It
  // has room for 126 characters.
  std::vector<uint8_t> descriptor = {static_cast<uint8_t>(2 + 2 * text.size()), kDescriptorString};
  for (const char c : text) {
    descriptor.push_back(static_cast<uint8_t>(c));
    descriptor.push_back(0);
  }
  return descriptor;
}

// Bit 7 of the address carries the direction, so the same layout serves the input and the output
// endpoint.
std::vector<uint8_t> Endpoint(uint8_t address) {
  return {7,
          kDescriptorEndpoint,
          address,
          3 /* interrupt */,
          Low(kInterruptPacketSize),
          High(kInterruptPacketSize),
          kInterruptIntervalMs};
}

UsbControlAnswer Data(std::vector<uint8_t> data, uint16_t length) {
  // Empty stands for "no such descriptor", so it is refused and not sent as a reply of zero
  // length.
  if (data.empty()) return {true, {}};
  // Hosts often read the start of a descriptor first to learn its full size: 9 bytes asked of the
  // 41-byte configuration return just its header. A larger request never pads the data.
  data.resize(std::min<size_t>(data.size(), length));
  return {false, std::move(data)};
}

UsbControlAnswer DeviceDescriptorRequest(const UsbSetup& setup, uint16_t vendorId,
                                         uint16_t productId) {
  // The high byte of the value is the descriptor type and the low byte its index, which matters
  // here only for strings.
  switch (High(setup.value)) {
    case kDescriptorDevice:
      return Data(UsbDeviceDescriptor(vendorId, productId), setup.length);
    case kDescriptorConfiguration:
      return Data(UsbConfigurationDescriptor(), setup.length);
    case kDescriptorString:
      return Data(StringDescriptor(Low(setup.value)), setup.length);
    default:
      // The device qualifier among them: a full-speed-only device has none.
      return {true, {}};
  }
}

UsbControlAnswer InterfaceDescriptorRequest(const UsbSetup& setup) {
  // For a request to an interface, the index is the interface number, and 0 is the only one there
  // is.
  if (setup.index != 0) return {true, {}};
  switch (High(setup.value)) {
    case kDescriptorReport:
      return Data({std::begin(kControllerReportDescriptor), std::end(kControllerReportDescriptor)},
                  setup.length);
    case kDescriptorHid:
      return Data(HidDescriptor(), setup.length);
    default:
      return {true, {}};
  }
}

}  // namespace

std::vector<uint8_t> UsbDeviceDescriptor(uint16_t vendorId, uint16_t productId) {
  // The 64 is the packet size of the control endpoint, and the closing 1 is the number of
  // configurations.
  return {18,
          kDescriptorDevice,
          0x00,
          0x02,  // USB 2.0
          0,
          0,
          0,  // the class is the interface's
          64,
          Low(vendorId),
          High(vendorId),
          Low(productId),
          High(productId),
          0x00,
          0x01,  // device release 1.00
          kManufacturerString,
          kProductString,
          0,  // no serial number
          1};
}

std::vector<uint8_t> UsbConfigurationDescriptor() {
  // Bytes 2 and 3 hold the total length and stay 0 until all parts are appended. The power byte
  // counts in units of 2 mA.
  std::vector<uint8_t> descriptor = {9, kDescriptorConfiguration, 0, 0, 1, kConfigurationValue,
                                     0, 0x80 /* bus-powered */,   50 /* 100 mA */};
  // The 2 is the number of endpoints and has to match the endpoint descriptors appended below.
  const std::vector<uint8_t> interface = {
      9, kDescriptorInterface, 0, 0, 2, kHidInterfaceClass, 0 /* no boot */, 0, 0};
  // The host reads the parts in sequence: the HID descriptor belongs between its interface and
  // that interface's endpoints.
  for (const std::vector<uint8_t>& part :
       {interface, HidDescriptor(), Endpoint(kInterruptInEndpoint),
        Endpoint(kInterruptOutEndpoint)}) {
    descriptor.insert(descriptor.end(), part.begin(), part.end());
  }
  // The total covers this header as well: 9 + 9 + 9 + 7 + 7 = 41, stored as 41, 0.
  descriptor[2] = Low(static_cast<uint16_t>(descriptor.size()));
  descriptor[3] = High(static_cast<uint16_t>(descriptor.size()));
  return descriptor;
}

UsbControlAnswer AnswerControlRequest(const UsbSetup& setup, uint16_t vendorId,
                                      uint16_t productId) {
  // Both fields must match, so a known request code sent to the wrong recipient falls through to
  // the refusal at the end.
  const auto is = [&setup](uint8_t requestType, uint8_t request) {
    return setup.requestType == requestType && setup.request == request;
  };
  if (is(kToHostFromDevice, kGetDescriptor))
    return DeviceDescriptorRequest(setup, vendorId, productId);
  if (is(kToHostFromInterface, kGetDescriptor)) return InterfaceDescriptorRequest(setup);
  // Bus-powered, no remote wake-up, no endpoint halted.
  if (is(kToHostFromDevice, kGetStatus) || is(kToHostFromInterface, kGetStatus) ||
      is(kToHostFromEndpoint, kGetStatus))
    return Data({0, 0}, setup.length);
  if (is(kToHostFromDevice, kGetConfiguration)) return Data({kConfigurationValue}, setup.length);
  // Accepted without data and without effect on later answers. Configuration 0, which unconfigures
  // a device, and 1 pass; 2 is refused.
  if ((is(kToDevice, kSetConfiguration) && setup.value <= kConfigurationValue) ||
      is(kToEndpoint, kClearFeature) || is(kClassToInterface, kSetIdle) ||
      is(kClassToInterface, kSetProtocol))
    return {};
  return {true, {}};
}

}  // namespace halvex
