/*
 * Covers Linux hot-plug handling: which device actions count as arrival or removal, where events
 * are taken from, and how long the shared monitor lives. The first two tests call plain functions,
 * while the last registers two sinks with one transport and follows its descriptor, which is -1
 * while nobody is registered. That test is skipped where no monitor can be created.
 */
#include "hid/hotplug_linux.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "hid/transport_linux.h"

namespace halvex {
namespace {

TEST(DeviceChangeForActionTest, OnlyAddAndRemoveChangePresence) {
  struct Case {
    const char* action;
    std::optional<uint32_t> event;
  };
  // The whole word has to match, so "added" gives nothing, and a missing action is accepted as a
  // null pointer.
  const Case cases[] = {
      {"add", kDbtDeviceArrival}, {"remove", kDbtDeviceRemoveComplete},
      {"change", std::nullopt},   {"bind", std::nullopt},
      {"unbind", std::nullopt},   {"", std::nullopt},
      {"added", std::nullopt},    {nullptr, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.action == nullptr ? "(none)" : c.action);
    EXPECT_EQ(DeviceChangeForAction(c.action), c.event);
  }
}

TEST(HotplugEventSourceTest, UdevdWhereItRunsTheKernelElsewhere) {
  // A writable array, since mkdtemp replaces the X characters in place.
  char folder[] = "/tmp/hotplug-source-test.XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string control = std::string(folder) + "/control";
  EXPECT_STREQ(HotplugEventSource(control.c_str()), "kernel");
  std::ofstream(control).put('\n');
  EXPECT_STREQ(HotplugEventSource(control.c_str()), "udev");
  // The file goes first because rmdir removes only empty folders.
  std::remove(control.c_str());
  rmdir(folder);
}

class RecordingSink : public DeviceChangeSink {
 public:
  void PostDeviceChange(uint32_t eventCode) override { events.push_back(eventCode); }
  std::vector<uint32_t> events;
};

TEST(HotplugRegistrationTest, MonitorLivesWhileAnyRegistrationDoes) {
  LinuxHidTransport transport;
  EXPECT_EQ(transport.NotificationFd(), -1);
  RecordingSink dialog;
  RecordingSink terminal;
  const DeviceNotifyHandle first = transport.RegisterDeviceNotification(dialog);
  if (first == nullptr) GTEST_SKIP() << "no udev netlink monitor in this sandbox";
  const int fd = transport.NotificationFd();
  EXPECT_GE(fd, 0);

  const DeviceNotifyHandle second = transport.RegisterDeviceNotification(terminal);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, first);
  // Both registrations share one descriptor, so a loop already waiting on it need not change when
  // another sink joins.
  EXPECT_EQ(transport.NotificationFd(), fd);

  // Returns at once with nothing pending instead of waiting for the next event.
  transport.ServiceNotifications();

  // A null handle is ignored and must not count as one of the two registrations, or the monitor
  // would close too early.
  transport.UnregisterDeviceNotification(nullptr);
  transport.UnregisterDeviceNotification(first);
  EXPECT_EQ(transport.NotificationFd(), fd);
  transport.UnregisterDeviceNotification(second);
  EXPECT_EQ(transport.NotificationFd(), -1);
  // Servicing must also return when no monitor is left.
  transport.ServiceNotifications();
}

}  // namespace
}  // namespace halvex
