/*
 * Checks how a raw read becomes a fixed-size report and how a HID descriptor shows whether reports
 * carry an id. NormaliseInputReport gets the bytes read and a numbered flag, and must fill a
 * kReportSize buffer with the id, the data and then zeros; a read of length 0 must fail and change
 * nothing. DescriptorUsesReportIds has to step from item to item, because 0x85 also occurs as
 * plain data. Both run over tables of cases, and SCOPED_TRACE names the row that failed.
 */
#include "hid/report_framing_linux.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace halvex {
namespace {

// Counts up from first and wraps past 0xFF, so a shifted or dropped byte shows in a comparison.
// Bytes(65, 0x40) runs from 0x40 to 0x80.
std::vector<uint8_t> Bytes(size_t count, uint8_t first) {
  std::vector<uint8_t> bytes(count);
  for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<uint8_t>(first + i);
  return bytes;
}

struct FramingCase {
  const char* name;
  bool numbered;
  std::vector<uint8_t> read;
  uint8_t reportId;
  std::vector<uint8_t> data;  // what must follow the id; zeros are expected behind it
};

TEST(NormaliseInputReportTest, PutsTheIdFirstAndTheDataBehindIt) {
  std::vector<uint8_t> numbered65 = Bytes(65, 0x40);
  // Only the id changes; the data behind it still starts at 0x41, hence Bytes(64, 0x41) in the
  // case.
  numbered65[0] = 0x02;
  std::vector<uint8_t> numberedShort = {0x07, 0xAA, 0xBB};
  const FramingCase cases[] = {
      {"unnumbered 64 bytes", false, Bytes(64, 0x10), 0x00, Bytes(64, 0x10)},
      {"unnumbered short report", false, Bytes(10, 0x10), 0x00, Bytes(10, 0x10)},
      {"unnumbered 65 bytes keeps 64", false, Bytes(65, 0x10), 0x00, Bytes(64, 0x10)},
      {"numbered 65 bytes", true, numbered65, 0x02, Bytes(64, 0x41)},
      {"numbered short report", true, numberedShort, 0x07, {0xAA, 0xBB}},
      {"numbered id alone", true, {0x05}, 0x05, {}},
  };
  for (const FramingCase& c : cases) {
    SCOPED_TRACE(c.name);
    uint8_t report[kReportSize];
    // A non-zero fill, so that padding the function forgot to write cannot pass for zeros.
    std::fill(std::begin(report), std::end(report), uint8_t{0xEE});
    ASSERT_TRUE(NormaliseInputReport(c.read.data(), c.read.size(), c.numbered, report));
    EXPECT_EQ(report[0], c.reportId);
    std::vector<uint8_t> expected = c.data;
    // Pads the expectation to 64 bytes: {0xAA, 0xBB} gains 62 zeros, and the lone id expects 64 of
    // them.
    expected.resize(kReportSize - 1, 0);
    EXPECT_EQ(std::vector<uint8_t>(report + 1, report + kReportSize), expected);
  }
}

TEST(NormaliseInputReportTest, NothingReadLeavesTheReportAlone) {
  for (bool numbered : {false, true}) {
    uint8_t report[kReportSize];
    std::fill(std::begin(report), std::end(report), uint8_t{0xEE});
    // An array needs at least one element; the length 0 passed below is what makes this an empty
    // read.
    const uint8_t none[1] = {0x33};
    EXPECT_FALSE(NormaliseInputReport(none, 0, numbered, report));
    EXPECT_TRUE(std::all_of(std::begin(report), std::end(report),
                            [](uint8_t byte) { return byte == 0xEE; }));
  }
}

// A vendor-defined collection with one 64-byte input and one 64-byte output report, the way
// the controller describes itself; with a Report ID item inserted where asked.
std::vector<uint8_t> VendorDescriptor(const std::vector<uint8_t>& reportIdItem) {
  static const uint8_t kHead[] = {0x06, 0x00, 0xFF, 0x09, 0x01, 0xA1, 0x01};
  static const uint8_t kRest[] = {0x09, 0x02, 0x15, 0x00, 0x26, 0xFF, 0x00, 0x75, 0x08, 0x95,
                                  0x40, 0x81, 0x02, 0x09, 0x03, 0x95, 0x40, 0x91, 0x02, 0xC0};
  // Sized once: GCC 12 at -O2 takes the growth path of insert for an overflow.
  std::vector<uint8_t> descriptor;
  descriptor.reserve(sizeof kHead + reportIdItem.size() + sizeof kRest);
  descriptor.insert(descriptor.end(), std::begin(kHead), std::end(kHead));
  descriptor.insert(descriptor.end(), reportIdItem.begin(), reportIdItem.end());
  descriptor.insert(descriptor.end(), std::begin(kRest), std::end(kRest));
  return descriptor;
}

TEST(DescriptorUsesReportIdsTest, FindsOnlyRealReportIdItems) {
  struct Case {
    const char* name;
    std::vector<uint8_t> descriptor;
    bool numbered;
  };
  // A long item is 0xFE, a data length, a tag and the data. With length 2 the 0x85 at index 3 is
  // data; with length 1 the data ends at index 3 and the 0x85 at index 4 starts a real item.
  const Case cases[] = {
      {"no report id", VendorDescriptor({}), false},
      {"one-byte report id", VendorDescriptor({0x85, 0x01}), true},
      {"four-byte report id", VendorDescriptor({0x87, 0x01, 0x00, 0x00, 0x00}), true},
      // 0x85 as the data of other items must not be taken for the item itself.
      {"0x85 as usage page data", {0x06, 0x85, 0x85, 0x09, 0x01, 0xA1, 0x01, 0xC0}, false},
      {"0x85 inside a long item", {0xFE, 0x02, 0x10, 0x85, 0x01, 0xC0}, false},
      {"long item before a report id", {0xFE, 0x01, 0x10, 0x00, 0x85, 0x03}, true},
      {"truncated item", {0x06, 0x00}, false},
      {"truncated long item", {0xFE}, false},
      {"empty", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DescriptorUsesReportIds(c.descriptor.data(), c.descriptor.size()), c.numbered);
  }
}

}  // namespace
}  // namespace halvex
