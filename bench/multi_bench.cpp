// Several controllers updated side by side, as `halvex-flash flash --all` and `station` run
// them: 1, 4 and 8 virtual controllers on one virtual bus, each answering every request after
// 1 ms, each update on a thread of its own with its own channel, engine and log. Prints the
// wall time of each run in both paces, its ratio to one controller's time in the same pace, and
// the peak memory of each run, every run in a process of its own so that its peak is its own.
//
//   multi_bench [--latency MS] [KIB]
//
// KIB is the image's update area (default 64).

#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/forked.h"
#include "cli/image/image_snapshot.h"
#include "cli/many/controller_buses.h"
#include "cli/many/controller_job.h"
#include "controller/virtual_controller.h"
#include "image/sample_image.h"
#include "platform/clock.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kUpdateStart = 0x2000;  // the virtual controller's default
constexpr int kControllerCounts[] = {1, 4, 8};

// Only the updates are measured: nothing is printed while they run.
class QuietView final : public ProgressView {
 public:
  using ProgressView::ProgressView;
  void Announce(const Start&) override {}
  void Notice(const std::string&, const std::u16string&, const std::string&) override {}
  void ReportFailure(const Failure&) override {}
  void ReportSuccess() override {}

 protected:
  void ShowPhase(const UpdatePhase&, bool, uint64_t) override {}
};

class BenchBus final : public DeviceBus {
 public:
  HidTransport& Transport() override { return wire; }
  VirtualHidTransport wire{SystemClock()};
};

struct Run {
  double wallMs = 0;
  long peakRssKib = 0;
  int failed = 0;
};

// `controllers` updates side by side, from the first job's start to the last one's end.
Run RunSideBySide(const fs::path& folder, const std::string& image, int controllers, ReadPace pace,
                  uint32_t latencyMs) {
  auto bus = std::make_unique<BenchBus>();
  VirtualControllerSettings settings;
  settings.answerLatencyMs = latencyMs;
  settings.recordReports = false;  // the real controller takes no memory of ours
  for (int i = 0; i < controllers; ++i) {
    bus->wire.Plug(std::make_shared<VirtualController>(settings, "pad-" + std::to_string(i)));
  }
  ControllerBuses buses(std::move(bus));
  Console console(false);
  const std::vector<FoundController> found = buses.Find();
  const JobSettings job{image, pace};

  ImageSnapshot snapshot;
  ImageFacts facts;
  if (!snapshot.Take(image, facts)) std::exit(1);

  Run run;
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::unique_ptr<ControllerJob>> jobs;
  for (const FoundController& controller : found) {
    const std::string log = (folder / (controller.device + ".txt")).string();
    jobs.push_back(std::make_unique<ControllerJob>(
        *controller.transport, controller.device, [log](bool) { return log; }, job,
        snapshot.Bytes(), SystemClock(), std::make_unique<QuietView>(console)));
  }
  for (const auto& each : jobs) {
    while (!each->Finished()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  const auto end = std::chrono::steady_clock::now();
  run.wallMs = std::chrono::duration<double, std::milli>(end - start).count();
  for (const auto& each : jobs) run.failed += each->Result().failure ? 1 : 0;
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  run.peakRssKib = usage.ru_maxrss;
  return run;
}

Run RunInChild(const fs::path& folder, const std::string& image, int controllers, ReadPace pace,
               uint32_t latencyMs) {
  Run run;
  if (!RunForked([&] { return RunSideBySide(folder, image, controllers, pace, latencyMs); }, run)) {
    std::fprintf(stderr, "multi_bench: the run of %d controllers did not finish\n", controllers);
    std::exit(1);
  }
  return run;
}

int Main(int argc, char** argv) {
  uint32_t latencyMs = 1;
  uint32_t kib = 64;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--latency" && i + 1 < argc) {
      latencyMs = static_cast<uint32_t>(std::stoul(argv[++i]));
    } else if (!arg.empty() && arg.find_first_not_of("0123456789") == std::string::npos) {
      kib = static_cast<uint32_t>(std::stoul(arg));
    } else {
      std::fprintf(stderr, "usage: multi_bench [--latency MS] [KIB]\n");
      return 2;
    }
  }
  const fs::path folder = fs::temp_directory_path() / ("halvex-multi-" + std::to_string(getpid()));
  fs::create_directories(folder);
  const std::string image = (folder / "image.dat").string();
  SampleImageSpec spec;
  spec.fileContent = kUpdateStart + kib * 1024;
  if (!WriteSampleImage(image, spec)) return 1;

  std::printf(
      "Updates of a %u KiB area side by side in real time, each virtual controller answering "
      "%u ms after each request, on %u cores\n\n",
      kib, latencyMs, std::thread::hardware_concurrency());
  std::printf("| controllers | pace | wall time | ratio to one controller | peak RSS | failed |\n");
  std::printf("|---|---|---|---|---|---|\n");
  for (const ReadPace pace : {ReadPace::kFast, ReadPace::kPaced}) {
    double oneMs = 0;
    for (const int controllers : kControllerCounts) {
      const Run run = RunInChild(folder, image, controllers, pace, latencyMs);
      if (controllers == 1) oneMs = run.wallMs;
      std::printf("| %d | %s | %.0f ms | %.3f | %ld KiB | %d |\n", controllers, ReadPaceName(pace),
                  run.wallMs, run.wallMs / oneMs, run.peakRssKib, run.failed);
      std::fflush(stdout);
    }
  }
  fs::remove_all(folder);
  return 0;
}

}  // namespace
}  // namespace halvex

int main(int argc, char** argv) {
  return halvex::Main(argc, argv);
}
