// Whole updates of 64 KiB, 256 KiB and 1 MiB images into the virtual controller, in real time:
// wall time beside the protocol's floor (the sum of its fixed pauses), CPU time and peak
// memory, each size in a process of its own so that its peak is its own. Then the cost of the
// update log, from updates in virtual time with and without it.
//
//   update_bench [--virtual] [--csv FILE] [KIB...]
//
// --virtual runs the first part in virtual time too (no pauses: a quick look at CPU and
// memory). The 1 MiB update takes about two minutes of real pauses.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/update_launch.h"
#include "controller/virtual_controller.h"
#include "hid/chid.h"
#include "image/sample_image.h"
#include "platform/clock.h"
#include "platform/timer_resolution.h"
#include "protocol/run_state.h"
#include "protocol/update_engine.h"
#include "protocol/update_view.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kUpdateStart = 0x2000;  // the virtual controller's default

// The window shows nothing here: only the engine and the controller are measured.
class NoView final : public UpdateView {
 public:
  void EnableUpdateButton(bool) override {}
  void SetProgress(uint32_t) override {}
  void ShowSuccessLabel() override {}
  void ShowSuccessMessage() override {}
};

struct Measure {
  uint32_t kib = 0;
  double wallMs = 0;
  double cpuMs = 0;
  long peakRssKib = 0;
  long rssBeforeKib = 0;
  uint64_t logBytes = 0;
  int exit = -1;
};

double CpuMs() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  const auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

long PeakRssKib() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The fixed pauses of an update that meets no fault: 16 ms before the flash information,
// 5 ms before the read of every chunk, 20 ms before every block checksum from block 2 on,
// and 2000 ms before the end of the update. Erases and reads add their own waiting on top.
struct Pauses {
  uint32_t chunks = 0;
  uint32_t laterBlocks = 0;

  explicit Pauses(uint32_t total) {
    chunks = (total + CUpdateEngine::kChunkSize - 1) / CUpdateEngine::kChunkSize;
    const uint32_t blocks = (total + CUpdateEngine::kBlockSize - 1) / CUpdateEngine::kBlockSize;
    laterBlocks = blocks > 2 ? blocks - 2 : 0;
  }
  uint32_t Count() const { return 2 + chunks + laterBlocks; }
  double FloorMs() const { return 16.0 + 5.0 * chunks + 20.0 * laterBlocks + 2000.0; }
};

// How much longer than asked this machine's real clock sleeps, on average, for a pause of
// 5 ms, the pause of every chunk. The system's timer slack and wake-up latency make up all of
// it; the floor plus this per pause is the best any engine could do here.
double SleepOvershootMs() {
  const ScopedTimerResolution fineSleeps;
  constexpr int kPauses = 400;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kPauses; ++i) SystemClock().Sleep(5);
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(end - start).count() / kPauses - 5.0;
}

std::string ImagePath(const fs::path& folder, uint32_t kib) {
  return (folder / ("image-" + std::to_string(kib) + "k.dat")).string();
}

// One whole update as the dialog runs it, from the launch on.
Measure RunUpdate(const fs::path& folder, uint32_t kib, Clock& clock, bool withLog) {
  Measure measure;
  measure.kib = kib;
  VirtualHidTransport bus(clock);
  VirtualControllerSettings settings;
  settings.recordReports = false;  // the real controller takes no memory of ours
  bus.Plug(std::make_shared<VirtualController>(settings));
  RunState state;
  CHid hid(bus);
  NoView view;
  CUpdateEngine engine(hid, state, clock, view);
  const std::string logPath = (folder / "1.txt").string();
  if (!hid.CheckDevice() || !hid.OpenDevice() ||
      PrepareUpdate(state, ImagePath(folder, kib), {logPath}, engine.m_header).result !=
          LaunchResult::kReady) {
    std::fprintf(stderr, "update_bench: cannot start the update of %u KiB\n", kib);
    std::exit(1);
  }
  // A closed log refuses every write at once, without a system call.
  if (!withLog) state.g_fileLog.Close();

  measure.rssBeforeKib = PeakRssKib();
  const double cpuBefore = CpuMs();
  const auto start = std::chrono::steady_clock::now();
  measure.exit = static_cast<int>(engine.RunUpdate().exit);
  const auto end = std::chrono::steady_clock::now();
  measure.cpuMs = CpuMs() - cpuBefore;
  measure.wallMs = std::chrono::duration<double, std::milli>(end - start).count();
  measure.peakRssKib = PeakRssKib();
  state.g_fileLog.Close();
  measure.logBytes = withLog ? fs::file_size(logPath) : 0;
  return measure;
}

// Runs one update in a child process, so that the peak memory is that update's alone.
Measure RunInChild(const fs::path& folder, uint32_t kib, bool virtualTime) {
  int pipeEnds[2];
  if (pipe(pipeEnds) != 0) std::exit(1);
  const pid_t child = fork();
  if (child == 0) {
    close(pipeEnds[0]);
    VirtualClock virtualClock;
    Clock& clock = virtualTime ? static_cast<Clock&>(virtualClock) : SystemClock();
    // The sleeps as exact as the dialog's and the command line's update workers make them.
    const ScopedTimerResolution fineSleeps;
    const Measure measure = RunUpdate(folder, kib, clock, true);
    const ssize_t written = write(pipeEnds[1], &measure, sizeof measure);
    _exit(written == sizeof measure ? 0 : 1);
  }
  close(pipeEnds[1]);
  Measure measure;
  const ssize_t got = read(pipeEnds[0], &measure, sizeof measure);
  close(pipeEnds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (got != sizeof measure || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "update_bench: the update of %u KiB did not finish\n", kib);
    std::exit(1);
  }
  return measure;
}

// The least CPU and wall time of a few updates in virtual time: the pauses vanish, what is
// left is the engine, the virtual controller and, when it is open, the log.
Measure Best(const fs::path& folder, uint32_t kib, bool withLog) {
  Measure best;
  best.cpuMs = best.wallMs = 1e300;
  for (int round = 0; round < 3; ++round) {
    VirtualClock clock;
    const Measure measure = RunUpdate(folder, kib, clock, withLog);
    best.cpuMs = std::min(best.cpuMs, measure.cpuMs);
    best.wallMs = std::min(best.wallMs, measure.wallMs);
    best.logBytes = measure.logBytes;
  }
  return best;
}

int Main(int argc, char** argv) {
  bool virtualTime = false;
  std::string csvPath;
  std::vector<uint32_t> sizes;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--virtual") {
      virtualTime = true;
    } else if (arg == "--csv" && i + 1 < argc) {
      csvPath = argv[++i];
    } else if (arg.find_first_not_of("0123456789") == std::string::npos && !arg.empty()) {
      sizes.push_back(static_cast<uint32_t>(std::stoul(arg)));
    } else {
      std::fprintf(stderr, "usage: update_bench [--virtual] [--csv FILE] [KIB...]\n");
      return 2;
    }
  }
  if (sizes.empty()) sizes = {64, 256, 1024};

  const fs::path folder = fs::temp_directory_path() / ("halvex-bench-" + std::to_string(getpid()));
  fs::create_directories(folder);
  for (uint32_t kib : sizes) {
    SampleImageSpec spec;
    spec.fileContent = kUpdateStart + kib * 1024;
    if (!WriteSampleImage(ImagePath(folder, kib), spec)) return 1;
  }

  const double overshootMs = virtualTime ? 0.0 : SleepOvershootMs();
  std::printf("Whole updates in %s time (exit 0 is a completed update)\n",
              virtualTime ? "virtual" : "real");
  std::printf("A pause of 5 ms lasts %.3f ms on this machine\n\n", 5.0 + overshootMs);
  std::printf(
      "| image | wall time | floor | wall / floor | wall / floor as this machine sleeps | CPU "
      "time | peak RSS | RSS at start | exit |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|\n");
  std::vector<Measure> measures;
  for (uint32_t kib : sizes) {
    const Measure m = RunInChild(folder, kib, virtualTime);
    const Pauses pauses(kib * 1024);
    const double floor = pauses.FloorMs();
    const double machineFloor = floor + pauses.Count() * overshootMs;
    std::printf("| %u KiB | %.0f ms | %.0f ms | %.4f | %.4f | %.0f ms | %ld KiB | %ld KiB | %d |\n",
                kib, m.wallMs, floor, m.wallMs / floor, m.wallMs / machineFloor, m.cpuMs,
                m.peakRssKib, m.rssBeforeKib, m.exit);
    std::fflush(stdout);
    measures.push_back(m);
  }

  std::printf("\nThe update log, from updates in virtual time (best of 3 each)\n\n");
  std::printf(
      "| image | log bytes | log bytes per image byte | wall / CPU with log | wall / CPU "
      "without | time in the log (wall / CPU) |\n");
  std::printf("|---|---|---|---|---|---|\n");
  std::vector<double> logMs;
  for (uint32_t kib : sizes) {
    const Measure with = Best(folder, kib, true);
    const Measure without = Best(folder, kib, false);
    logMs.push_back(with.wallMs - without.wallMs);
    std::printf("| %u KiB | %llu | %.1f | %.0f / %.0f ms | %.0f / %.0f ms | %.0f / %.0f ms |\n",
                kib, static_cast<unsigned long long>(with.logBytes), with.logBytes / (kib * 1024.0),
                with.wallMs, with.cpuMs, without.wallMs, without.cpuMs,
                with.wallMs - without.wallMs, with.cpuMs - without.cpuMs);
    std::fflush(stdout);
  }

  if (!csvPath.empty()) {
    std::ofstream csv(csvPath);
    csv << "kib,wall_ms,floor_ms,machine_floor_ms,cpu_ms,peak_rss_kib,log_bytes,log_ms\n";
    for (size_t i = 0; i < measures.size(); ++i) {
      const Measure& m = measures[i];
      const Pauses pauses(m.kib * 1024);
      csv << m.kib << ',' << m.wallMs << ',' << pauses.FloorMs() << ','
          << pauses.FloorMs() + pauses.Count() * overshootMs << ',' << m.cpuMs << ','
          << m.peakRssKib << ',' << m.logBytes << ',' << logMs[i] << '\n';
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
