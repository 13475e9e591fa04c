// Whole updates of 64 KiB, 256 KiB and 1 MiB images into the virtual controller, in real time,
// in paced and in fast pace side by side: wall time beside each pace's floor, CPU time and
// peak memory, each update in a process of its own so that its peak is its own. Then the cost
// of the update log and of a recording (--record), from updates in virtual time with and
// without them, and how long `explain` takes to read each log.
//
//   update_bench [--virtual] [--latency MS] [--csv FILE] [KIB...]
//
// --latency is how long the virtual controller takes to answer a request (default 1 ms, as a
// controller polled every millisecond answers). --virtual runs the first part in virtual time
// too (no pauses: a quick look at CPU and memory). The paced 1 MiB update takes about two
// minutes of real pauses, the fast one about half a minute.

#include <sys/resource.h>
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
#include "app/update_recording.h"
#include "bench/forked.h"
#include "controller/virtual_controller.h"
#include "hid/chid.h"
#include "image/sample_image.h"
#include "platform/clock.h"
#include "platform/timer_resolution.h"
#include "protocol/read_schedule.h"
#include "protocol/run_state.h"
#include "protocol/update_engine.h"
#include "protocol/update_log_reader.h"
#include "protocol/update_view.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;

constexpr uint32_t kUpdateStart = 0x2000;  // the virtual controller's default

struct Measure {
  uint32_t kib = 0;
  ReadPace pace = ReadPace::kPaced;
  double wallMs = 0;
  double cpuMs = 0;
  long peakRssKib = 0;
  long rssBeforeKib = 0;
  uint64_t logBytes = 0;
  uint64_t recordingBytes = 0;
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

// The exchanges of an update that meets no fault, and what each pace cannot do without. Paced,
// a read starts after its fixed pause: 16 ms before the flash information, 5 ms before the
// answer to every chunk, 20 ms before every block checksum from block 2 on, and the answer
// can come no sooner than the controller's latency. Fast, every read ends with its answer,
// one latency after its frame. Erases are answered at once by the benchmark's controller.
// Both paces sleep 2000 ms before the end of the update.
struct Floor {
  uint32_t chunks = 0;
  uint32_t laterBlocks = 0;
  double latencyMs = 0;

  static constexpr uint32_t kPauseFreeExchanges = 4;  // save-head, blocks 0 and 1, the end

  Floor(uint32_t total, double latency) : latencyMs(latency) {
    chunks = (total + CUpdateEngine::kChunkSize - 1) / CUpdateEngine::kChunkSize;
    const uint32_t blocks = (total + CUpdateEngine::kBlockSize - 1) / CUpdateEngine::kBlockSize;
    laterBlocks = blocks > 2 ? blocks - 2 : 0;
  }
  // Every exchange but the erases waits for an answer.
  uint32_t Answered() const { return 1 + chunks + laterBlocks + kPauseFreeExchanges; }
  double Ms(ReadPace pace) const {
    if (pace == ReadPace::kFast) return Answered() * latencyMs + 2000.0;
    const auto wait = [this](double pauseMs) { return std::max(pauseMs, latencyMs); };
    return wait(16) + chunks * wait(5) + laterBlocks * wait(20) + kPauseFreeExchanges * latencyMs +
           2000.0;
  }
  // How many sleeps the floor is made of, each of which this machine overshoots.
  uint32_t Sleeps(ReadPace pace) const {
    const uint32_t latencySleeps = latencyMs > 0 ? 1 : 0;
    if (pace == ReadPace::kFast) return Answered() * latencySleeps + 1;
    return 1 + chunks + laterBlocks + kPauseFreeExchanges * latencySleeps + 1;
  }
};

// How much longer than asked this machine's real clock sleeps, on average, for a pause of
// `ms`. The system's timer slack and wake-up latency make up all of it; the floor plus this
// per sleep is the best any engine could do here.
double SleepOvershootMs(uint32_t ms) {
  const ScopedTimerResolution fineSleeps;
  constexpr int kPauses = 400;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kPauses; ++i) SystemClock().Sleep(ms);
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::milli>(end - start).count() / kPauses - ms;
}

std::string ImagePath(const fs::path& folder, uint32_t kib) {
  return (folder / ("image-" + std::to_string(kib) + "k.dat")).string();
}

// One whole update as the dialog runs it, from the launch on.
Measure RunUpdate(const fs::path& folder, uint32_t kib, Clock& clock, bool withLog, ReadPace pace,
                  uint32_t latencyMs, bool withRecording = false) {
  Measure measure;
  measure.kib = kib;
  measure.pace = pace;
  VirtualHidTransport bus(clock);
  VirtualControllerSettings settings;
  settings.answerLatencyMs = latencyMs;
  settings.recordReports = false;  // the real controller takes no memory of ours
  bus.Plug(std::make_shared<VirtualController>(settings));
  UpdateRecording recording;
  const std::string recordingPath = (folder / "update.jsonl").string();
  if (withRecording &&
      !recording.Start(recordingPath, "update_bench", pace, ImagePath(folder, kib), bus, clock)) {
    std::fprintf(stderr, "update_bench: cannot create the recording %s\n", recordingPath.c_str());
    std::exit(1);
  }
  RunState state;
  CHid hid(withRecording ? recording.Transport() : bus);
  NoWindowView view;
  CUpdateEngine engine(hid, state, clock, view);
  engine.SetReadPace(pace);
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
  recording.Finish();
  measure.logBytes = withLog ? fs::file_size(logPath) : 0;
  measure.recordingBytes = withRecording ? fs::file_size(recordingPath) : 0;
  return measure;
}

// Runs one update in a child process, so that the peak memory is that update's alone.
Measure RunInChild(const fs::path& folder, uint32_t kib, bool virtualTime, ReadPace pace,
                   uint32_t latencyMs) {
  Measure measure;
  const bool finished = RunForked(
      [&] {
        VirtualClock virtualClock;
        Clock& clock = virtualTime ? static_cast<Clock&>(virtualClock) : SystemClock();
        // The sleeps as exact as the dialog's and the command line's update workers make them.
        const ScopedTimerResolution fineSleeps;
        return RunUpdate(folder, kib, clock, true, pace, latencyMs);
      },
      measure);
  if (!finished) {
    std::fprintf(stderr, "update_bench: the %s update of %u KiB did not finish\n",
                 ReadPaceName(pace), kib);
    std::exit(1);
  }
  return measure;
}

// The least CPU and wall time of a few paced updates in virtual time: the pauses vanish, what
// is left is the engine, the virtual controller and, when it is open, the log.
Measure Best(const fs::path& folder, uint32_t kib, bool withLog, uint32_t latencyMs,
             bool withRecording = false) {
  Measure best;
  best.cpuMs = best.wallMs = 1e300;
  for (int round = 0; round < 3; ++round) {
    VirtualClock clock;
    const Measure measure =
        RunUpdate(folder, kib, clock, withLog, ReadPace::kPaced, latencyMs, withRecording);
    best.cpuMs = std::min(best.cpuMs, measure.cpuMs);
    best.wallMs = std::min(best.wallMs, measure.wallMs);
    best.logBytes = measure.logBytes;
    best.recordingBytes = measure.recordingBytes;
  }
  return best;
}

int Main(int argc, char** argv) {
  bool virtualTime = false;
  uint32_t latencyMs = 1;
  std::string csvPath;
  std::vector<uint32_t> sizes;
  const auto isNumber = [](const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
  };
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--virtual") {
      virtualTime = true;
    } else if (arg == "--csv" && i + 1 < argc) {
      csvPath = argv[++i];
    } else if (arg == "--latency" && i + 1 < argc && isNumber(argv[i + 1])) {
      latencyMs = static_cast<uint32_t>(std::stoul(argv[++i]));
    } else if (isNumber(arg)) {
      sizes.push_back(static_cast<uint32_t>(std::stoul(arg)));
    } else {
      std::fprintf(stderr,
                   "usage: update_bench [--virtual] [--latency MS] [--csv FILE] [KIB...]\n");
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

  // Paced pace sleeps 5 ms per chunk, fast pace waits 1 ms (the latency) for each answer.
  const double pacedOvershootMs = virtualTime ? 0.0 : SleepOvershootMs(5);
  const double fastOvershootMs = virtualTime || latencyMs == 0 ? 0.0 : SleepOvershootMs(latencyMs);
  const auto overshoot = [&](ReadPace pace) {
    return pace == ReadPace::kFast ? fastOvershootMs : pacedOvershootMs;
  };
  std::printf(
      "Whole updates in %s time, the virtual controller answering %u ms after each request "
      "(exit 0 is a completed update)\n",
      virtualTime ? "virtual" : "real", latencyMs);
  std::printf("A pause of 5 ms lasts %.3f ms on this machine, one of %u ms %.3f ms\n\n",
              5.0 + pacedOvershootMs, latencyMs, latencyMs + fastOvershootMs);
  std::printf(
      "| image | paced wall time | paced floor | paced wall / floor | fast wall time | fast floor "
      "| fast wall / floor | paced floor / fast floor | fast wall / paced wall |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|\n");
  std::vector<Measure> measures;
  for (uint32_t kib : sizes) {
    const Floor floor(kib * 1024, latencyMs);
    const Measure paced = RunInChild(folder, kib, virtualTime, ReadPace::kPaced, latencyMs);
    const Measure fast = RunInChild(folder, kib, virtualTime, ReadPace::kFast, latencyMs);
    const double pacedFloor = floor.Ms(ReadPace::kPaced);
    const double fastFloor = floor.Ms(ReadPace::kFast);
    std::printf("| %u KiB | %.0f ms | %.0f ms | %.4f | %.0f ms | %.0f ms | %.4f | %.2f | %.4f |\n",
                kib, paced.wallMs, pacedFloor, paced.wallMs / pacedFloor, fast.wallMs, fastFloor,
                fast.wallMs / fastFloor, pacedFloor / fastFloor, fast.wallMs / paced.wallMs);
    std::fflush(stdout);
    measures.push_back(paced);
    measures.push_back(fast);
  }

  std::printf(
      "\n| image | pace | wall / floor as this machine sleeps | CPU time | peak RSS | RSS at start "
      "| exit |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  for (const Measure& m : measures) {
    const Floor floor(m.kib * 1024, latencyMs);
    const double machineFloor = floor.Ms(m.pace) + floor.Sleeps(m.pace) * overshoot(m.pace);
    std::printf("| %u KiB | %s | %.4f | %.0f ms | %ld KiB | %ld KiB | %d |\n", m.kib,
                ReadPaceName(m.pace), m.wallMs / machineFloor, m.cpuMs, m.peakRssKib,
                m.rssBeforeKib, m.exit);
  }

  std::printf("\nThe update log, from paced updates in virtual time (best of 3 each)\n\n");
  std::printf(
      "| image | log bytes | log bytes per image byte | wall / CPU with log | wall / CPU "
      "without | time in the log (wall / CPU) |\n");
  std::printf("|---|---|---|---|---|---|\n");
  std::vector<double> logMs;
  for (uint32_t kib : sizes) {
    const Measure with = Best(folder, kib, true, latencyMs);
    const Measure without = Best(folder, kib, false, latencyMs);
    logMs.push_back(with.wallMs - without.wallMs);
    std::printf("| %u KiB | %llu | %.1f | %.0f / %.0f ms | %.0f / %.0f ms | %.0f / %.0f ms |\n",
                kib, static_cast<unsigned long long>(with.logBytes), with.logBytes / (kib * 1024.0),
                with.wallMs, with.cpuMs, without.wallMs, without.cpuMs,
                with.wallMs - without.wallMs, with.cpuMs - without.cpuMs);
    std::fflush(stdout);
  }

  std::printf(
      "\nThe recording (--record), from paced updates in virtual time with the log "
      "(best of 3 each)\n\n");
  std::printf(
      "| image | recording bytes | wall / CPU recorded | wall / CPU not recorded | time in the "
      "recording (wall / CPU) |\n");
  std::printf("|---|---|---|---|---|\n");
  for (uint32_t kib : sizes) {
    const Measure with = Best(folder, kib, true, latencyMs, true);
    const Measure without = Best(folder, kib, true, latencyMs, false);
    std::printf("| %u KiB | %llu | %.0f / %.0f ms | %.0f / %.0f ms | %.0f / %.0f ms |\n", kib,
                static_cast<unsigned long long>(with.recordingBytes), with.wallMs, with.cpuMs,
                without.wallMs, without.cpuMs, with.wallMs - without.wallMs,
                with.cpuMs - without.cpuMs);
    std::fflush(stdout);
  }

  std::printf("\nReading the update log as explain does (streamed in 64 KiB pieces)\n\n");
  std::printf("| image | log bytes | wall / CPU time | peak RSS before / after |\n");
  std::printf("|---|---|---|---|\n");
  for (uint32_t kib : sizes) {
    VirtualClock clock;
    RunUpdate(folder, kib, clock, true, ReadPace::kFast, latencyMs);
    const long rssBefore = PeakRssKib();
    const double cpuBefore = CpuMs();
    const auto start = std::chrono::steady_clock::now();
    std::ifstream log(folder / "1.txt", std::ios::binary);
    UpdateLogReader reader;
    std::vector<char> piece(64 * 1024);
    uint64_t bytes = 0;
    while (log.read(piece.data(), static_cast<std::streamsize>(piece.size())) || log.gcount() > 0) {
      reader.Feed(reinterpret_cast<const uint8_t*>(piece.data()),
                  static_cast<size_t>(log.gcount()));
      bytes += static_cast<uint64_t>(log.gcount());
    }
    const bool read = !reader.Finish().has_value();
    const double ms =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    std::printf("| %u KiB | %llu | %.0f / %.0f ms%s | %ld / %ld KiB |\n", kib,
                static_cast<unsigned long long>(bytes), ms, CpuMs() - cpuBefore,
                read ? "" : " (not read)", rssBefore, PeakRssKib());
    std::fflush(stdout);
  }

  if (!csvPath.empty()) {
    std::ofstream csv(csvPath);
    csv << "kib,pace,wall_ms,floor_ms,machine_floor_ms,cpu_ms,peak_rss_kib,log_bytes,log_ms\n";
    for (size_t i = 0; i < measures.size(); ++i) {
      const Measure& m = measures[i];
      const Floor floor(m.kib * 1024, latencyMs);
      csv << m.kib << ',' << ReadPaceName(m.pace) << ',' << m.wallMs << ',' << floor.Ms(m.pace)
          << ',' << floor.Ms(m.pace) + floor.Sleeps(m.pace) * overshoot(m.pace) << ',' << m.cpuMs
          << ',' << m.peakRssKib << ',' << m.logBytes << ',' << logMs[i / 2] << '\n';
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
