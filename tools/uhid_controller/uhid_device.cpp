/*
 * Exchanges uhid_event structures with the kernel to create a HID device, feed it input, collect
 * its output reports and remove it. The descriptor is the only state, and -1 means there is no
 * device, so Create must succeed before events are read or input is sent. Feature-style requests
 * are refused inside ReadEvent, which leaves output reports as the only events a caller has to act
 * on.
 */
#include "tools/uhid_controller/uhid_device.h"

#include <fcntl.h>
#include <linux/uhid.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tools/uhid_controller/report_descriptor.h"

namespace halvex {
namespace {

bool WriteEvent(int fd, const uhid_event& event) {
  ssize_t written;
  do {
    written = write(fd, &event, sizeof event);
  } while (written < 0 && errno == EINTR);
  // An event is one whole message, so a partial write counts as a failure.
  return written == static_cast<ssize_t>(sizeof event);
}

}  // namespace

UhidDevice::~UhidDevice() {
  Destroy();
}

bool UhidDevice::Create(const Identity& identity, const char* uhidPath) {
  // A second Create replaces the earlier device instead of leaking its descriptor.
  Destroy();
  m_fd = open(uhidPath, O_RDWR | O_CLOEXEC);
  if (m_fd < 0) return false;
  // The zeroed event also terminates the name: strncpy copies at most one byte less than the field
  // holds, so a long name is cut.
  uhid_event event{};
  event.type = UHID_CREATE2;
  uhid_create2_req& create = event.u.create2;
  std::strncpy(reinterpret_cast<char*>(create.name), identity.name.c_str(), sizeof create.name - 1);
  create.rd_size = sizeof kControllerReportDescriptor;
  std::memcpy(create.rd_data, kControllerReportDescriptor, sizeof kControllerReportDescriptor);
  create.bus = BUS_USB;
  create.vendor = identity.vendorId;
  create.product = identity.productId;
  if (WriteEvent(m_fd, event)) return true;
  // close may change errno, and the caller reports the reason of the failed write.
  const int error = errno;
  close(m_fd);
  m_fd = -1;
  errno = error;
  return false;
}

void UhidDevice::Destroy() {
  // Makes repeated calls harmless, such as an explicit Destroy followed by the destructor.
  if (m_fd < 0) return;
  uhid_event event{};
  event.type = UHID_DESTROY;
  // The result can be ignored, because closing the descriptor removes the device as well.
  WriteEvent(m_fd, event);
  close(m_fd);
  m_fd = -1;
}

bool UhidDevice::ReadEvent(Event& event) {
  uhid_event got{};
  ssize_t count;
  do {
    count = read(m_fd, &got, sizeof got);
  } while (count < 0 && errno == EINTR);
  // End of file counts as a failure too.
  if (count <= 0) return false;
  // Clears what a reused Event still holds from an earlier call.
  event = Event{};
  switch (got.type) {
    case UHID_OUTPUT: {
      // Bounded by the array in the event, so the copy cannot run past it.
      const size_t size = std::min<size_t>(got.u.output.size, UHID_DATA_MAX);
      event.isOutput = true;
      event.report.assign(got.u.output.data, got.u.output.data + size);
      return true;
    }
    // The controller has no feature reports; a request left unanswered would hold the
    // asking process for the kernel's five-second time-out.
    case UHID_GET_REPORT:
      return Refuse(UHID_GET_REPORT_REPLY, got.u.get_report.id);
    case UHID_SET_REPORT:
      return Refuse(UHID_SET_REPORT_REPLY, got.u.set_report.id);
    default:
      return true;
  }
}

// The type selects the union member to fill; anything but a get-report reply is filled as a
// set-report reply. The id is handed back unchanged, since the kernel matches a reply to its
// request by it.
bool UhidDevice::Refuse(uint32_t type, uint32_t id) {
  uhid_event reply{};
  reply.type = type;
  if (type == UHID_GET_REPORT_REPLY) {
    reply.u.get_report_reply.id = id;
    reply.u.get_report_reply.err = EIO;
  } else {
    reply.u.set_report_reply.id = id;
    reply.u.set_report_reply.err = EIO;
  }
  return WriteEvent(m_fd, reply);
}

bool UhidDevice::SendInput(const uint8_t* data, size_t length) {
  uhid_event event{};
  event.type = UHID_INPUT2;
  // Data beyond UHID_DATA_MAX is cut off, which also keeps the size within 16 bits.
  event.u.input2.size = static_cast<uint16_t>(std::min<size_t>(length, UHID_DATA_MAX));
  std::memcpy(event.u.input2.data, data, event.u.input2.size);
  return WriteEvent(m_fd, event);
}

}  // namespace halvex
