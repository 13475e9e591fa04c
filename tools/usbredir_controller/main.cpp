// halvex-usbredir-controller: the controller in update mode as a full-speed USB device of
// QEMU's guest, so that the programs there reach it through a USB host controller, usbcore,
// usbhid, hidraw and udev, with the bus's 1 ms frames, as they reach the real one.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "hid/controller_id.h"
#include "platform/clock.h"
#include "tools/uhid_controller/stop_signal.h"
#include "tools/usbredir_controller/control_channel.h"
#include "tools/usbredir_controller/unix_listener.h"
#include "tools/usbredir_controller/usbredir_controller_options.h"
#include "tools/usbredir_controller/usbredir_session.h"

namespace halvex {
namespace {

constexpr const char* kName = "halvex-usbredir-controller";

void Complain(const char* what, const std::string& where) {
  std::fprintf(stderr, "%s: %s %s: %s\n", kName, what, where.c_str(), std::strerror(errno));
}

// Waits for QEMU to connect; -1 on a stop signal or an error.
int AwaitPeer(int listenFd, int stopFd) {
  pollfd waiting[2] = {{stopFd, POLLIN, 0}, {listenFd, POLLIN, 0}};
  while (poll(waiting, 2, -1) < 0) {
    if (errno != EINTR) return -1;
  }
  if (waiting[0].revents != 0) return -1;
  return AcceptUnix(listenFd);
}

void Obey(UsbredirSession& session, ControlChannel& control, const std::string& line, bool& ok) {
  const std::optional<ControlCommand> command = ParseControlLine(line);
  if (!command) {
    control.Reply("refused " + line);
    return;
  }
  ok = (command->plug ? session.Plug(command->scenario) : session.Unplug()) && ok;
  control.Reply(command->plug ? "plugged" : "unplugged");
}

// Plays until a stop signal, QEMU's leaving, or (without a control channel) the scenario's
// unplug. False when the connection broke or a flash could not be written.
bool Play(UsbredirSession& session, ControlChannel* control, int stopFd) {
  bool ok = true;
  for (;;) {
    UsbredirDevice& device = session.Device();
    pollfd waiting[3] = {
        {stopFd, POLLIN, 0},
        {device.Fd(), static_cast<short>(POLLIN | (device.WantsToWrite() ? POLLOUT : 0)), 0},
        {control ? control->Fd() : -1, POLLIN, 0}};
    if (poll(waiting, 3, session.MsUntilNextAnswer()) < 0 && errno != EINTR) return false;
    if (waiting[0].revents != 0) return ok;
    if ((waiting[1].revents & (POLLIN | POLLHUP | POLLERR)) != 0 && !device.Read()) {
      std::fprintf(stderr, "%s: QEMU has left\n", kName);
      return ok;
    }
    if (control && waiting[2].revents != 0) {
      for (const std::string& line : control->Read()) Obey(session, *control, line, ok);
    }
    session.SendDueAnswers();
    if (session.TakeScenarioUnplug()) {
      std::fprintf(stderr, "%s: unplugged by the scenario\n", kName);
      ok = session.Unplug() && ok;
      if (!control) return ok;
    }
    if (!device.Flush()) {
      Complain("cannot write to", "QEMU");
      return false;
    }
  }
}

// The disconnect is the last word to QEMU: give it a moment to leave.
void FlushLastWords(UsbredirDevice& device) {
  for (int tries = 0; tries < 10 && device.WantsToWrite(); ++tries) {
    pollfd waiting{device.Fd(), POLLOUT, 0};
    if (poll(&waiting, 1, 100) <= 0 || !device.Flush()) return;
  }
}

int Run(const UsbredirControllerOptions& options) {
  const int stopFd = StopSignalFd();
  if (stopFd < 0) {
    Complain("cannot take", "the stop signals");
    return 1;
  }
  const int peerListenFd = ListenUnix(options.socket);
  if (peerListenFd < 0) {
    Complain("cannot listen at", options.socket);
    return 1;
  }
  std::unique_ptr<ControlChannel> control;
  if (!options.control.empty()) {
    const int controlFd = ListenUnix(options.control);
    if (controlFd < 0) {
      Complain("cannot listen at", options.control);
      return 1;
    }
    control = std::make_unique<ControlChannel>(controlFd);
  }
  const int peerFd = AwaitPeer(peerListenFd, stopFd);
  close(peerListenFd);
  unlink(options.socket.c_str());
  if (peerFd < 0) return 0;

  UsbredirSession session(peerFd, options.controller.vendorId, options.controller.flashOut,
                          SystemClock());
  bool ok = control || session.Plug(options.controller.scenario);
  ok = Play(session, control.get(), stopFd) && ok;
  ok = session.Unplug() && ok;
  FlushLastWords(session.Device());
  if (control) unlink(options.control.c_str());
  close(stopFd);
  return ok ? 0 : 1;
}

}  // namespace
}  // namespace halvex

int main(int argc, char** argv) {
  using namespace halvex;
  std::string error;
  const std::optional<UsbredirControllerOptions> options =
      ParseUsbredirControllerOptions({argv + 1, argv + argc}, CONTROLLER_VID, error);
  if (!options) {
    std::fprintf(stderr, "%s: %s\n\n%s", kName, error.c_str(), UsbredirControllerUsage().c_str());
    return 2;
  }
  if (options->controller.help) {
    std::fputs(UsbredirControllerUsage().c_str(), stdout);
    return 0;
  }
  return Run(*options);
}
