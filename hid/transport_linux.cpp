#include "hid/transport_linux.h"

#include <fcntl.h>
#include <hidapi/hidapi.h>
#include <linux/hidraw.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>

#include "hid/node_access_linux.h"
#include "hid/report_framing_linux.h"

namespace halvex {

// Closed when the last user lets go, so that a read still waiting on another thread never
// finds its descriptor number handed to a new node.
struct LinuxHidTransport::OpenNode {
  OpenNode(int descriptor, bool numbered) : fd(descriptor), numberedReports(numbered) {}
  ~OpenNode() { close(fd); }
  OpenNode(const OpenNode&) = delete;
  OpenNode& operator=(const OpenNode&) = delete;

  const int fd;
  const bool numberedReports;
};

namespace {

// Readable nodes are non-blocking: if another reader takes the report between poll and read, read
// fails with EAGAIN instead of waiting past the time-out. O_CLOEXEC keeps the descriptors out of
// programs this process starts.
int OpenFlags(HidAccess access) {
  switch (access) {
    case HidAccess::kWrite:
      return O_WRONLY | O_CLOEXEC;
    case HidAccess::kRead:
      return O_RDONLY | O_CLOEXEC | O_NONBLOCK;
    case HidAccess::kReadWrite:
      break;
  }
  return O_RDWR | O_CLOEXEC | O_NONBLOCK;
}

// Only the descriptor tells whether hidraw prefixes input reports with their id. Without one
// (not a hidraw node) the reports are taken as unnumbered, as the controller's are.
bool NodeUsesReportIds(int fd) {
  int size = 0;
  if (ioctl(fd, HIDIOCGRDESCSIZE, &size) < 0 || size <= 0) return false;
  hidraw_report_descriptor descriptor{};
  // HIDIOCGRDESC takes the number of bytes wanted from this field, so it must be set before the
  // call, and it is capped at what the value array holds.
  descriptor.size = static_cast<uint32_t>(std::min(size, HID_MAX_DESCRIPTOR_SIZE));
  if (ioctl(fd, HIDIOCGRDESC, &descriptor) < 0) return false;
  return DescriptorUsesReportIds(descriptor.value, descriptor.size);
}

// Waits for one report and reads it into buffer. A descriptor that signals readiness but has
// nothing to read (another reader was faster) goes back to waiting for what is left of the
// time-out.
ReadResult ReadWithTimeout(int fd, uint8_t (&buffer)[kReportSize], uint32_t timeoutMs,
                           size_t& count) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    const int pollMs = static_cast<int>(std::clamp<int64_t>(left.count(), 0, INT_MAX));
    pollfd waiting{fd, POLLIN, 0};
    const int ready = poll(&waiting, 1, pollMs);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0) return ReadResult::kWaitFailed;
    if (ready == 0) return ReadResult::kTimedOut;
    // A removed device shows POLLHUP or POLLERR with nothing left to read.
    if ((waiting.revents & POLLIN) == 0) return ReadResult::kWaitFailed;
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got > 0) {
      count = static_cast<size_t>(got);
      return ReadResult::kReport;
    }
    if (got < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    return ReadResult::kWaitFailed;
  }
}

}  // namespace

LinuxHidTransport::~LinuxHidTransport() = default;

// When hidapi cannot start, the result is false and interfaces keeps its old content; otherwise
// that content is replaced. Finding no devices is a success with an empty list.
bool LinuxHidTransport::Enumerate(std::vector<HidInterfaceInfo>& interfaces) {
  if (hid_init() != 0) return false;
  interfaces.clear();
  hid_device_info* list = hid_enumerate(0, 0);
  // hidapi lists a node once per top-level usage; the node is one interface.
  for (const hid_device_info* entry = list; entry != nullptr; entry = entry->next) {
    if (entry->path == nullptr) continue;
    const std::string path = entry->path;
    const bool listed =
        std::any_of(interfaces.begin(), interfaces.end(),
                    [&](const HidInterfaceInfo& known) { return known.path == path; });
    if (!listed) interfaces.push_back({path, entry->vendor_id, entry->product_id});
  }
  // The paths were copied into strings above, so nothing in interfaces points into the freed list.
  hid_free_enumeration(list);
  return true;
}

HidHandle LinuxHidTransport::Open(const std::string& path, HidAccess access) {
  const int fd = open(path.c_str(), OpenFlags(access));
  if (fd < 0) {
    // Taken before any other call can change errno. A later successful Open leaves it standing, so
    // it means something only after a failure.
    m_lastOpenError = errno;
    return kInvalidHidHandle;
  }
  return AdoptFd(fd, NodeUsesReportIds(fd));
}

// Handles count upwards and are not given out again, so one that was closed finds no node instead
// of reaching a newer one.
HidHandle LinuxHidTransport::AdoptFd(int fd, bool numberedReports) {
  auto node = std::make_shared<OpenNode>(fd, numberedReports);
  std::lock_guard<std::mutex> lock(m_nodesMutex);
  const HidHandle handle = m_nextHandle++;
  m_nodes.emplace(handle, std::move(node));
  return handle;
}

// Ends the handle at once, but does not wake a read in progress: its reference keeps the
// descriptor open until that read returns. An unknown handle is ignored.
void LinuxHidTransport::Close(HidHandle handle) {
  std::lock_guard<std::mutex> lock(m_nodesMutex);
  m_nodes.erase(handle);
}

std::shared_ptr<LinuxHidTransport::OpenNode> LinuxHidTransport::FindNode(HidHandle handle) {
  std::lock_guard<std::mutex> lock(m_nodesMutex);
  const auto found = m_nodes.find(handle);
  return found == m_nodes.end() ? nullptr : found->second;
}

bool LinuxHidTransport::GetAttributes(HidHandle handle, uint16_t& vendorId, uint16_t& productId) {
  const std::shared_ptr<OpenNode> node = FindNode(handle);
  hidraw_devinfo info{};
  if (!node || ioctl(node->fd, HIDIOCGRAWINFO, &info) < 0) return false;
  vendorId = static_cast<uint16_t>(info.vendor);
  productId = static_cast<uint16_t>(info.product);
  return true;
}

ReadResult LinuxHidTransport::ReadReport(HidHandle handle, uint8_t (&report)[kReportSize],
                                         uint32_t timeoutMs) {
  const std::shared_ptr<OpenNode> node = FindNode(handle);
  if (!node) return ReadResult::kNotOpen;
  uint8_t buffer[kReportSize];
  size_t count = 0;
  const ReadResult result = ReadWithTimeout(node->fd, buffer, timeoutMs, count);
  if (result != ReadResult::kReport) return result;
  return NormaliseInputReport(buffer, count, node->numberedReports, report)
             ? ReadResult::kReport
             : ReadResult::kWaitFailed;
}

// Only an interrupted write is tried again. A partial write counts as failed, because sending the
// rest would start a new report.
bool LinuxHidTransport::WriteReport(HidHandle handle, const uint8_t* report, size_t length) {
  const std::shared_ptr<OpenNode> node = FindNode(handle);
  if (!node || report == nullptr) return false;
  ssize_t written;
  do {
    written = write(node->fd, report, length);
  } while (written < 0 && errno == EINTR);
  return written >= 0 && static_cast<size_t>(written) == length;
}

// Empty as well when the listing itself fails, so an empty result does not prove that access is
// granted.
std::vector<std::string> LinuxHidTransport::FindInaccessibleInterfaces(uint16_t vendorId,
                                                                       uint16_t productId) {
  std::vector<HidInterfaceInfo> interfaces;
  if (!Enumerate(interfaces)) return {};
  std::vector<std::string> paths;
  for (const HidInterfaceInfo& info : interfaces) {
    if (info.vendorId == vendorId && info.productId == productId) paths.push_back(info.path);
  }
  return NodesDeniedToThisUser(paths);
}

// The first registration creates the monitor; null means there is none to be had. The handle is
// the address of the Registration, which stays put while the vector grows because each is
// allocated separately. A sink registered twice gets each event twice.
DeviceNotifyHandle LinuxHidTransport::RegisterDeviceNotification(DeviceChangeSink& sink) {
  if (!m_monitor) m_monitor = HidrawMonitor::Create();
  if (!m_monitor) return nullptr;
  m_registrations.push_back(std::make_unique<Registration>(Registration{&sink}));
  return m_registrations.back().get();
}

void LinuxHidTransport::UnregisterDeviceNotification(DeviceNotifyHandle handle) {
  std::erase_if(m_registrations, [handle](const std::unique_ptr<Registration>& registration) {
    return registration.get() == handle;
  });
  // The monitor goes with the last registration and NotificationFd() becomes -1, so the main loop
  // must ask for the descriptor again after registering or unregistering.
  if (m_registrations.empty()) m_monitor.reset();
}

int LinuxHidTransport::NotificationFd() const {
  return m_monitor ? m_monitor->Fd() : -1;
}

// A sink must not register or unregister from within PostDeviceChange: that would change the
// vector during this loop, or destroy the monitor while its Drain() is still running.
void LinuxHidTransport::ServiceNotifications() {
  if (!m_monitor) return;
  m_monitor->Drain([this](uint32_t eventCode) {
    for (const std::unique_ptr<Registration>& registration : m_registrations) {
      registration->sink->PostDeviceChange(eventCode);
    }
  });
}

}  // namespace halvex
