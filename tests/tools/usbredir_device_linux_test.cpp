/*
 * Tests the usbredir device over a socket pair, with PeerSide playing QEMU at the other end. Calls
 * on the device and on the peer's parser put packets in line, and Exchange carries them across and
 * back. The peer records what it receives, and output reports that reach the device end up in
 * outputs. Most tests plug the device and exchange first, because it does not count as plugged
 * until the peer has said hello.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "tests/support/usbredir_peer.h"
#include "tools/usbredir_controller/usb_descriptors.h"
#include "tools/usbredir_controller/usbredir_device.h"

namespace halvex {
namespace {

using Bytes = std::vector<uint8_t>;

class UsbredirDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    // Called for an output report from the peer. The bytes are copied, so a test can look at them
    // after the exchange is over.
    device = std::make_unique<UsbredirDevice>(fds[0], [this](const uint8_t* data, size_t length) {
      outputs.emplace_back(data, data + length);
    });
    peer = std::make_unique<PeerSide>(fds[1]);
  }

  // Lets both ends send and take what waits, a few rounds, as the program's loop and QEMU do.
  void Exchange() {
    // One round is not enough for a request and its answer: the device reads the request at the
    // end of a round, so its answer leaves with the Flush of the next one.
    for (int round = 0; round < 4; ++round) {
      ASSERT_TRUE(device->Flush());
      peer->Exchange();
      ASSERT_TRUE(device->Read());
    }
  }

  void PlugAndConnect() {
    device->Plug(0x1209, 0x3208);
    Exchange();
    ASSERT_TRUE(device->Plugged());
  }

  // Acts as a guest that opens or closes the hidraw node, which makes QEMU start or stop polling
  // the interrupt IN endpoint.
  void StartReceiving(bool start) {
    if (start) {
      usb_redir_start_interrupt_receiving_header header{kInterruptInEndpoint};
      usbredirparser_send_start_interrupt_receiving(peer->Parser(), 7, &header);
    } else {
      usb_redir_stop_interrupt_receiving_header header{kInterruptInEndpoint};
      usbredirparser_send_stop_interrupt_receiving(peer->Parser(), 8, &header);
    }
    Exchange();
  }

  void SendInput(uint8_t first) {
    // All 64 bytes have the same value, so a received report shows which call sent it.
    Bytes report(64, first);
    device->SendInput(report.data(), report.size());
  }

  // Declared before the device, whose callback writes to it, so it is destroyed after the device.
  std::vector<Bytes> outputs;
  std::unique_ptr<UsbredirDevice> device;
  std::unique_ptr<PeerSide> peer;
};

// QEMU refuses a device on xHCI until it knows the interfaces and the endpoints' packet sizes,
// and plugs it in on the device_connect: they must come in this order.
TEST_F(UsbredirDeviceTest, ConnectsAfterTheHelloWithInterfacesAndEndpointsFirst) {
  device->Plug(0x1209, 0x3208);
  // Nothing has been exchanged yet, so the plug has to be remembered and carried out when the
  // hello arrives.
  EXPECT_FALSE(device->Plugged()) << "connected before the peer said hello";
  Exchange();
  const std::vector<std::string> expected = {"hello", "interface_info", "ep_info",
                                             "device_connect"};
  EXPECT_EQ(peer->events, expected);
  // Both ends must have announced a capability before it is used; without the one for 64-bit ids,
  // packet ids would travel as 32 bits.
  ASSERT_TRUE(usbredirparser_peer_has_cap(peer->Parser(), usb_redir_cap_64bits_ids));
  EXPECT_TRUE(usbredirparser_peer_has_cap(peer->Parser(), usb_redir_cap_ep_info_max_packet_size));
  EXPECT_TRUE(usbredirparser_peer_has_cap(peer->Parser(), usb_redir_cap_32bits_bulk_length));
  EXPECT_EQ(peer->interfaceClass, 3);
  EXPECT_EQ(peer->connected.speed, usb_redir_speed_full);
  EXPECT_EQ(peer->connected.vendor_id, 0x1209);
  EXPECT_EQ(peer->connected.product_id, 0x3208);
  // Index 17 is endpoint 0x81, index 1 endpoint 0x01.
  for (const int index : {1, 17}) {
    EXPECT_EQ(peer->endpoints.type[index], usb_redir_type_interrupt) << index;
    EXPECT_EQ(peer->endpoints.interval[index], 1) << index;
    EXPECT_EQ(peer->endpoints.max_packet_size[index], 64) << index;
  }
  // Endpoint 0x02 does not exist, and an unused entry must say so instead of looking like a real
  // endpoint.
  EXPECT_EQ(peer->endpoints.type[2], usb_redir_type_invalid);
}

TEST_F(UsbredirDeviceTest, AnswersControlRequestsUnderTheirIds) {
  PlugAndConnect();
  // The fields are endpoint, request, request type, status, value, index and length, so the first
  // 0x80 is the control endpoint's IN direction and the second the request type.
  usb_redir_control_packet_header descriptor{0x80, 6, 0x80, 0, 0x0100, 0, 18};
  usbredirparser_send_control_packet(peer->Parser(), 41, &descriptor, nullptr, 0);
  usb_redir_control_packet_header qualifier{0x80, 6, 0x80, 0, 0x0600, 0, 10};
  usbredirparser_send_control_packet(peer->Parser(), 42, &qualifier, nullptr, 0);
  // Both requests are under way before either is answered, so the ids are what tells the answers
  // apart.
  Exchange();
  // The count is checked first because operator[] on a map would add an empty entry for an answer
  // that never came.
  ASSERT_EQ(peer->controls.count(41), 1u);
  EXPECT_EQ(peer->controls[41].first, usb_redir_success);
  EXPECT_EQ(peer->controls[41].second, UsbDeviceDescriptor(0x1209, 0x3208));
  ASSERT_EQ(peer->controls.count(42), 1u);
  EXPECT_EQ(peer->controls[42].first, usb_redir_stall);
  EXPECT_TRUE(peer->controls[42].second.empty());
}

TEST_F(UsbredirDeviceTest, HandsOnOutputReportsAndCompletesThem) {
  PlugAndConnect();
  Bytes report(64, 0x5A);
  usb_redir_interrupt_packet_header header{kInterruptOutEndpoint, usb_redir_success, 64};
  usbredirparser_send_interrupt_packet(peer->Parser(), 99, &header, report.data(), 64);
  Exchange();
  ASSERT_EQ(outputs.size(), 1u);
  EXPECT_EQ(outputs[0], report);
  ASSERT_EQ(peer->outputsDone.count(99), 1u);
  // The completion carries the packet's own id and the number of bytes taken, which must be all
  // 64.
  EXPECT_EQ(peer->outputsDone[99], 64);
}

// QEMU drops input that comes while its guest does not poll the endpoint (hidraw closed), so
// the answers wait in order until it polls again, and a new controller starts with none.
TEST_F(UsbredirDeviceTest, HoldsInputReportsWhileTheGuestDoesNotPoll) {
  PlugAndConnect();
  SendInput(1);
  SendInput(2);
  Exchange();
  EXPECT_TRUE(peer->inputs.empty());
  EXPECT_EQ(device->QueuedInputs(), 2u);

  // Starting to poll releases reports 1 and 2, and report 3 follows them without being held.
  StartReceiving(true);
  EXPECT_EQ(peer->receivingStatus, usb_redir_success);
  SendInput(3);
  Exchange();
  ASSERT_EQ(peer->inputs.size(), 3u);
  for (uint8_t i = 0; i < 3; ++i) EXPECT_EQ(peer->inputs[i], Bytes(64, i + 1)) << int(i);

  StartReceiving(false);
  SendInput(4);
  Exchange();
  EXPECT_EQ(peer->inputs.size(), 3u);
  // Report 4 arrives after the stop, so it is queued while the peer's count stays at 3.
  EXPECT_EQ(device->QueuedInputs(), 1u);

  device->Unplug();
  Exchange();
  EXPECT_EQ(peer->events.back(), "device_disconnect");
  EXPECT_EQ(device->QueuedInputs(), 0u);
  // The new plug uses the same connection. Polling is started again, so report 4 would arrive now
  // if the unplug had left it in the queue.
  PlugAndConnect();
  StartReceiving(true);
  EXPECT_EQ(peer->inputs.size(), 3u) << "an answer of the unplugged controller came";
}

TEST_F(UsbredirDeviceTest, IgnoresPacketsForAnUnpluggedDevice) {
  PlugAndConnect();
  device->Unplug();
  Exchange();
  Bytes report(64, 1);
  usb_redir_interrupt_packet_header header{kInterruptOutEndpoint, usb_redir_success, 64};
  usbredirparser_send_interrupt_packet(peer->Parser(), 5, &header, report.data(), 64);
  Exchange();
  // The late packet is neither handed on nor completed, as there is no controller that could have
  // taken it.
  EXPECT_TRUE(outputs.empty());
  EXPECT_TRUE(peer->outputsDone.empty());
}

TEST_F(UsbredirDeviceTest, ReportsThePeerLeaving) {
  PlugAndConnect();
  // Destroying the peer closes its end of the socket pair; Read reports this by returning false,
  // the sign for a caller to stop.
  peer.reset();
  EXPECT_FALSE(device->Read());
}

}  // namespace
}  // namespace halvex
