/*
 * Tests a whole usbredir session: a scenario is plugged by name, the guest's requests reach its
 * controller, the answers travel back over the socket, and the flash content is written to a file
 * when the controller is unplugged. PlugAndPoll brings a controller up to the point where the
 * guest polls it, and Write sends a request and runs the exchange. The file must not exist before
 * the unplug, so FlashWritten shows when the session saves it.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "protocol/command_frame.h"
#include "tests/support/usbredir_peer.h"
#include "tools/usbredir_controller/usb_descriptors.h"
#include "tools/usbredir_controller/usbredir_session.h"

namespace halvex {
namespace {

using Bytes = std::vector<uint8_t>;

class UsbredirSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char folder[] = "/tmp/usbredir-session-test.XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    m_folder = folder;
    flashPath = m_folder + "/flash.bin";
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    session = std::make_unique<UsbredirSession>(fds[0], 0x1209, flashPath, clock);
    peer = std::make_unique<PeerSide>(fds[1]);
  }
  void TearDown() override {
    // The session and the peer are gone before the file and the folder are removed, so neither can
    // still be using them.
    session.reset();
    peer.reset();
    unlink(flashPath.c_str());
    rmdir(m_folder.c_str());
  }

  void Exchange() {
    for (int round = 0; round < 4; ++round) {
      ASSERT_TRUE(session->Device().Flush());
      peer->Exchange();
      ASSERT_TRUE(session->Device().Read());
      // Answers are handed to the device at the end of a round and leave with the Flush of the
      // next, which is one reason for several rounds.
      session->SendDueAnswers();
    }
  }

  void PlugAndPoll(const std::string& scenario) {
    ASSERT_TRUE(session->Plug(scenario));
    Exchange();
    // Without this the device would hold the answers back, and peer->inputs would stay empty.
    usb_redir_start_interrupt_receiving_header start{kInterruptInEndpoint};
    usbredirparser_send_start_interrupt_receiving(peer->Parser(), 1, &start);
    Exchange();
  }

  // A request as the guest writes it to the interrupt OUT endpoint: the frame alone, no
  // report id.
  void Write(uint16_t cmd) {
    Bytes frame(64, 0);
    // The marker is at byte 0 here, because a packet on the endpoint has no report id in front of
    // it.
    frame[0] = FRAME_MARKER;
    StoreLe16(&frame[1], cmd);
    usb_redir_interrupt_packet_header header{kInterruptOutEndpoint, usb_redir_success, 64};
    usbredirparser_send_interrupt_packet(peer->Parser(), m_nextId++, &header, frame.data(), 64);
    Exchange();
  }

  // An empty file does not count as written, so a file that was merely created is not taken for
  // saved flash.
  bool FlashWritten() const {
    struct stat status {};
    return stat(flashPath.c_str(), &status) == 0 && status.st_size > 0;
  }

  // No test here moves the clock, so an answer that is due later stays held.
  VirtualClock clock;
  std::string flashPath;
  std::unique_ptr<UsbredirSession> session;
  std::unique_ptr<PeerSide> peer;

 private:
  std::string m_folder;
  // Goes up with each write so that packets have distinct ids, and starts well above the id 1 that
  // PlugAndPoll uses.
  uint64_t m_nextId = 100;
};

TEST_F(UsbredirSessionTest, AnswersTheRequestsThatTheGuestWritesAndLeavesTheFlashAtTheUnplug) {
  PlugAndPoll("normal");
  Write(CMD_QUERY_TYPE);
  ASSERT_EQ(peer->inputs.size(), 1u);
  ASSERT_EQ(peer->inputs[0].size(), 64u);
  EXPECT_EQ(peer->inputs[0][1], FRAME_MARKER);
  EXPECT_EQ(LoadLe16(&peer->inputs[0][4]), CMD_QUERY_TYPE);
  EXPECT_FALSE(FlashWritten());

  EXPECT_TRUE(session->Unplug());
  // Unplug has only put the disconnect in line; the exchange carries it to the peer before its
  // events are checked.
  Exchange();
  EXPECT_EQ(peer->events.back(), "device_disconnect");
  EXPECT_FALSE(session->Plugged());
  EXPECT_TRUE(FlashWritten());
}

// The scenario's unplug takes the controller off the bus at once, without the answer it held,
// and is told once.
TEST_F(UsbredirSessionTest, ReportsTheScenariosUnplugOnceAndTakesNothingAfterIt) {
  PlugAndPoll("unplug-erase");
  Write(CMD_ERASE);
  EXPECT_FALSE(session->TakeScenarioUnplug());
  const size_t answered = peer->inputs.size();
  // The scenario takes the first erase and leaves on the second, so the flag is false before this
  // write and true after it. Reading the flag clears it.
  Write(CMD_ERASE);
  EXPECT_TRUE(session->TakeScenarioUnplug());
  EXPECT_FALSE(session->TakeScenarioUnplug());
  EXPECT_EQ(peer->events.back(), "device_disconnect");
  Write(CMD_QUERY_TYPE);
  EXPECT_EQ(peer->inputs.size(), answered);
  // The scenario's unplug alone saves nothing. The flash is written when the session itself is
  // told to unplug, which still returns true here.
  EXPECT_FALSE(FlashWritten());
  EXPECT_TRUE(session->Unplug());
  EXPECT_TRUE(FlashWritten());
}

// A plug over a plugged controller unplugs it first: its flash is written and the new
// controller starts with a fresh model.
TEST_F(UsbredirSessionTest, APlugReplacesThePluggedController) {
  PlugAndPoll("normal");
  PlugAndPoll("normal");
  EXPECT_TRUE(FlashWritten());
  // One hello for two plugs: the connection stays open, and the first controller's disconnect
  // comes before the second one's interfaces and endpoints.
  const std::vector<std::string> expected = {
      "hello",          "interface_info", "ep_info",       "device_connect", "device_disconnect",
      "interface_info", "ep_info",        "device_connect"};
  EXPECT_EQ(peer->events, expected);
}

}  // namespace
}  // namespace halvex
