#pragma once

#include <cstddef>
#include <cstdint>

#include "hid/hid_transport.h"

namespace halvex {

// True when the report descriptor declares a Report ID item: hidraw then puts the id byte in
// front of every input report it hands out, and leaves it out otherwise.
bool DescriptorUsesReportIds(const uint8_t* descriptor, size_t size);

// Brings one report as hidraw's read() returned it into the core's framing: report[0] the
// report id (0 for unnumbered reports), report[1..64] the data bytes, zeros behind a short
// report. False, with report untouched, when there is no report in the bytes.
bool NormaliseInputReport(const uint8_t* bytes, size_t count, bool numberedReports,
                          uint8_t (&report)[kReportSize]);

}  // namespace halvex
