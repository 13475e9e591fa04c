#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "cli/console/console.h"
#include "cli/views/failure.h"
#include "protocol/read_schedule.h"
#include "protocol/update_view.h"

namespace halvex {

// The command line's window onto an update: progress for a person or a program, and the
// messages around it. Phase reports come from the update worker; the thread that answers
// Ctrl-C reads where the update stands.
class ProgressView : public UpdateView {
 public:
  explicit ProgressView(Console& console) : m_console(console) {}

  // Phases say more than the share written. The success waits for ReportSuccess: an update
  // whose head blocks were never compared ends as the engine's success, but not as the
  // program's.
  void OnPhase(const UpdatePhase& phase) final;
  // A stall in the transfer, said as what the update waits for.
  void OnResend(uint32_t offset, uint32_t attempt) final;

  // What is about to be flashed where, and where the log goes.
  struct Start {
    std::string image;
    uint32_t fileContent = 0;
    std::string device;
    uint16_t deviceType = 0;
    std::string log;
    ReadPace pace = ReadPace::kFast;
  };
  virtual void Announce(const Start& start) = 0;
  // Something the user should know that is not the outcome: Ctrl-C, an erase gone unanswered.
  virtual void Notice(const std::string& name, const std::u16string& title,
                      const std::string& sentence) = 0;
  virtual void ReportFailure(const Failure& failure) = 0;
  // The success message and the result.
  virtual void ReportSuccess() = 0;
  // Before the result: the update log lost texts (the disk was full), so it is cut short.
  void ReportLogIncomplete(uint32_t lostWrites, const std::string& logPath);

  // Whether the update has reached `kind` yet (kFlashInfo: begun at all), and what phase it
  // is in now.
  bool Reached(UpdatePhase::Kind kind) const;
  UpdatePhase::Kind CurrentPhase() const { return m_phase.load(); }

 protected:
  // Every phase report, with the write rate in bytes per second (0 while unknown).
  // `kindChanged` is true for the first report of a phase.
  virtual void ShowPhase(const UpdatePhase& phase, bool kindChanged, uint64_t bytesPerSecond) = 0;
  // What the update waits for, in words and in a few words ("Resending 0x11f8, try 2"); a
  // program's view has no use for it.
  virtual void ShowWait(const std::string& text, const std::string& brief) {
    (void)text;
    (void)brief;
  }
  // Whether a report is worth a line of its own: the first of each phase, every erase unit and
  // verified block, and the transfer in steps of writeStepPercent.
  bool IsNewStep(const UpdatePhase& phase, bool kindChanged, uint32_t writeStepPercent);
  // Texts that the update log lost, for the result; 0 for a complete log.
  uint32_t LostLogWrites() const { return m_lostLogWrites; }

  Console& m_console;

 private:
  uint64_t WriteRate(const UpdatePhase& phase);

  std::atomic<UpdatePhase::Kind> m_phase{UpdatePhase::Kind::kFlashInfo};
  std::atomic<int> m_furthest{-1};  // the furthest phase kind reached
  bool m_writeStarted = false;      // the rate is measured from the first write report
  uint64_t m_writeStartMs = 0;
  uint32_t m_lastWriteStep = 0;
  uint32_t m_writeStartBytes = 0;
  uint32_t m_lostLogWrites = 0;
};

// For a person: a live status line on a terminal, plain lines otherwise.
std::unique_ptr<ProgressView> MakeTextProgressView(Console& console, bool live);
// For a person watching several updates: status line `row` (live) or plain lines, each
// beginning with `device`.
std::unique_ptr<ProgressView> MakeRowProgressView(Console& console, bool live, size_t row,
                                                  const std::string& device);
// For a program: one JSON object per line and event; with a `device`, every event names it.
std::unique_ptr<ProgressView> MakeJsonProgressView(Console& console,
                                                   const std::string& device = {});

// The phase in words, with the write rate when it is known (not 0).
std::string DescribePhase(const UpdatePhase& phase, uint64_t bytesPerSecond);

// The phase in a few words, with its share done, for a narrow status line: "Writing 45%".
std::string DescribePhaseBriefly(const UpdatePhase& phase);

// Percent of the phase done, for phases that count something.
uint32_t PhasePercent(const UpdatePhase& phase);

}  // namespace halvex
