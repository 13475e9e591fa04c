#include <memory>

#include "cli/devices/device_bus.h"
#include "controller/replay_transport.h"
#include "platform/clock.h"

namespace halvex {

namespace {

// A controller that answers as a recording says, at the recorded delays in real time.
class ReplayBus final : public DeviceBus {
 public:
  void Load(const std::string& path) { m_replay.Load(path); }
  HidTransport& Transport() override { return m_replay; }
  std::optional<ReplayDivergence> Divergence() override { return m_replay.Divergence(); }

 private:
  ReplayTransport m_replay{SystemClock()};
};

}  // namespace

std::unique_ptr<DeviceBus> OpenReplayBus(const std::string& recordingPath) {
  auto bus = std::make_unique<ReplayBus>();
  // The arguments checked the whole file; a file changed since then diverges.
  bus->Load(recordingPath);
  return bus;
}

}  // namespace halvex
