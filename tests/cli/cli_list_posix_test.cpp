/*
 * Checks the list command against Unix sockets: one with a controller served behind it, which must
 * be listed, and one that is bound but not listened on, which must be refused with exit code 1.
 */
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <string>

#include "hid/controller_id.h"
#include "tests/cli/socket_controller.h"
#include "tests/cli/tool_process.h"
#include "tests/support/update_rig.h"

namespace halvex::testing {
namespace {

TEST(CliList, FindsAControllerPlayedOverASocket) {
  TempDir dir;
  const std::string socketPath = dir.Path("c.sock");
  // The constructor returns only after bind and listen, so the tool can connect at once. Being
  // declared after dir, it is also destroyed first and unlinks its socket before the folder's
  // destructor runs.
  SocketController controller(socketPath, std::make_shared<VirtualController>());
  const ProcessResult run = RunTool({"list", "--device", "socket:" + socketPath});
  EXPECT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("socket:" + socketPath + "  " + ControllerUsbId() +
                         "  device type 0x201e, supported"),
            std::string::npos)
      << run.out;
}

// A socket that exists but where nobody listens, as an emulator leaves it when it stops.
TEST(CliList, RefusesASocketThatNobodyListensOn) {
  TempDir dir;
  const std::string socketPath = dir.Path("c.sock");
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  socketPath.copy(address.sun_path, sizeof address.sun_path - 1);
  const int fd = socket(AF_UNIX, SOCK_SEQPACKET, 0);
  // bind alone creates the socket file; without listen, a connection to it is refused.
  ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const ProcessResult run = RunTool({"list", "--device", "socket:" + socketPath});
  close(fd);
  EXPECT_EQ(run.exitCode, 1);
  EXPECT_NE(run.err.find("--device socket:" + socketPath +
                         " is not a device: no program listens on that socket"),
            std::string::npos)
      << run.err;
}

}  // namespace
}  // namespace halvex::testing
