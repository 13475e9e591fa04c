#include "cli/devices/one_interface_transport.h"

#include <gtest/gtest.h>

#include "controller/virtual_controller.h"
#include "hid/chid.h"
#include "platform/clock.h"

namespace halvex::testing {
namespace {

// --device PATH narrows the ordinary search to one interface; the search's own checks of the
// ids still apply.
TEST(OneInterfaceTransport, LetsTheSearchFindOnlyTheNamedController) {
  VirtualClock clock;
  VirtualHidTransport bus(clock);
  bus.Plug(std::make_shared<VirtualController>(VirtualControllerSettings{}, "virtual:first"));
  bus.Plug(std::make_shared<VirtualHidDevice>("virtual:mouse", 0x046D, 0xC077));
  bus.Plug(std::make_shared<VirtualController>(VirtualControllerSettings{}, "virtual:second"));

  OneInterfaceTransport second(bus, "virtual:second");
  CHid hid(second);
  EXPECT_TRUE(hid.CheckDevice());
  EXPECT_EQ(hid.m_DevicePath, "virtual:second");
  EXPECT_TRUE(hid.OpenDevice());

  OneInterfaceTransport mouse(bus, "virtual:mouse");
  EXPECT_FALSE(CHid(mouse).CheckDevice());
  OneInterfaceTransport absent(bus, "virtual:absent");
  EXPECT_FALSE(CHid(absent).CheckDevice());
}

}  // namespace
}  // namespace halvex::testing
