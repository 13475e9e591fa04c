#include "hid/report_framing_linux.h"

#include <algorithm>

namespace halvex {

namespace {

constexpr uint8_t kLongItemPrefix = 0xFE;
constexpr uint8_t kReportIdItem = 0x84;  // global item, tag 8; the low two bits are its size
constexpr uint8_t kItemSizeMask = 0x03;

size_t ShortItemDataSize(uint8_t prefix) {
  const uint8_t code = prefix & kItemSizeMask;
  return code == 3 ? 4 : code;
}

}  // namespace

bool DescriptorUsesReportIds(const uint8_t* descriptor, size_t size) {
  size_t at = 0;
  while (at < size) {
    const uint8_t prefix = descriptor[at];
    if (prefix == kLongItemPrefix) {
      // Long items carry their data size in the next byte, then a tag byte, then the data.
      if (at + 1 >= size) return false;
      at += 3 + descriptor[at + 1];
      continue;
    }
    if ((prefix & ~kItemSizeMask) == kReportIdItem) return true;
    at += 1 + ShortItemDataSize(prefix);
  }
  return false;
}

bool NormaliseInputReport(const uint8_t* bytes, size_t count, bool numberedReports,
                          uint8_t (&report)[kReportSize]) {
  if (count == 0) return false;
  const uint8_t reportId = numberedReports ? bytes[0] : 0;
  const uint8_t* data = numberedReports ? bytes + 1 : bytes;
  const size_t dataCount = std::min(numberedReports ? count - 1 : count, kReportSize - 1);
  report[0] = reportId;
  std::copy_n(data, dataCount, report + 1);
  std::fill(report + 1 + dataCount, report + kReportSize, uint8_t{0});
  return true;
}

}  // namespace halvex
