// halvex-uhid-controller: the controller in update mode as a kernel HID device, so that the
// programs reach it through hidraw and udev exactly as they reach the real one.
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "controller/flash_file.h"
#include "hid/controller_id.h"
#include "platform/clock.h"
#include "tools/uhid_controller/controller_player.h"
#include "tools/uhid_controller/stop_signal.h"
#include "tools/uhid_controller/uhid_controller_options.h"
#include "tools/uhid_controller/uhid_device.h"

namespace halvex {
namespace {

// Plays the controller until a stop signal or the scenario's unplug; false on an error of
// /dev/uhid.
bool Play(UhidDevice& device, VirtualController& controller, int stopFd) {
  ControllerPlayer player(controller, SystemClock());
  const auto send = [&device](const uint8_t* data, size_t length) {
    return device.SendInput(data, length);
  };
  for (;;) {
    pollfd waiting[2] = {{stopFd, POLLIN, 0}, {device.Fd(), POLLIN, 0}};
    // The player's result fits poll as it is: -1 waits without limit, 0 returns at once, and a
    // positive value wakes the loop when the next answer is due.
    const int ready = poll(waiting, 2, player.MsUntilNextAnswer());
    // An interrupted wait is no error: no descriptor is marked ready, so the pass only sends what
    // is due and polls again.
    if (ready < 0 && errno != EINTR) return false;
    // Checked first, so a stop wins over waiting events; answers still queued are dropped.
    if (waiting[0].revents != 0) return true;
    if (waiting[1].revents != 0) {
      UhidDevice::Event event;
      // One event per pass is enough, because poll reports the descriptor again while more are
      // waiting.
      if (!device.ReadEvent(event)) return false;
      if (event.isOutput && !player.TakeOutputReport(event.report.data(), event.report.size())) {
        std::fputs("halvex-uhid-controller: unplugged by the scenario\n", stderr);
        // The scenario's unplug is a normal end, so Run still writes the flash and can exit with
        // 0.
        return true;
      }
    }
    // Comes after the event, so that an answer ready at once leaves in the same pass.
    if (!player.SendDueAnswers(send)) return false;
  }
}

int Run(const UhidControllerOptions& options) {
  // Held here for the whole run: the player keeps only a reference, and the flash is read from the
  // controller after play has ended.
  const std::shared_ptr<VirtualController> controller =
      MakePlayedController(options.scenario, options.vendorId);

  // Taken before the device exists, so that from its creation on a stop signal ends the loop and
  // not the process.
  const int stopFd = StopSignalFd();
  if (stopFd < 0) {
    std::fprintf(stderr, "halvex-uhid-controller: signals: %s\n", std::strerror(errno));
    return 1;
  }
  UhidDevice device;
  const UhidDevice::Identity identity{"Halvex controller in update mode", controller->VendorId(),
                                      controller->ProductId()};
  if (!device.Create(identity)) {
    std::fprintf(stderr, "halvex-uhid-controller: /dev/uhid: %s\n", std::strerror(errno));
    close(stopFd);
    return 1;
  }
  const bool played = Play(device, *controller, stopFd);
  // Reported before Destroy and close, which may change errno.
  if (!played)
    std::fprintf(stderr, "halvex-uhid-controller: /dev/uhid: %s\n", std::strerror(errno));
  device.Destroy();
  close(stopFd);
  // Written even when play failed, since the flash lives in the model and not in the kernel
  // device. A failed write makes the exit code 1 even after a good run.
  if (!options.flashOut.empty() && !WriteFlashFile(*controller, options.flashOut)) {
    std::fprintf(stderr, "halvex-uhid-controller: cannot write the flash to %s\n",
                 options.flashOut.c_str());
    return 1;
  }
  return played ? 0 : 1;
}

}  // namespace
}  // namespace halvex

int main(int argc, char** argv) {
  using namespace halvex;
  std::string error;
  const std::optional<UhidControllerOptions> options =
      ParseUhidControllerOptions({argv + 1, argv + argc}, CONTROLLER_VID, error);
  // Exit code 2 means the command line was not understood; 1 is kept for failures while running.
  if (!options) {
    std::fprintf(stderr, "halvex-uhid-controller: %s\n\n%s", error.c_str(),
                 UhidControllerUsage().c_str());
    return 2;
  }
  if (options->help) {
    std::fputs(UhidControllerUsage().c_str(), stdout);
    return 0;
  }
  return Run(*options);
}
