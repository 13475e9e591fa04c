/*
 * Keeps the state that the command line views share. OnPhase notes the current and the furthest
 * phase, works out the write rate and passes the report to ShowPhase, where a view can ask
 * IsNewStep whether to print it. The two phase values are atomic because another thread reads
 * them.
 */
#include "cli/views/progress_view.h"

#include <algorithm>

#include "app/text_format.h"
#include "platform/clock.h"

namespace halvex {

namespace {

// A rate measured over less than this is mostly noise.
constexpr uint64_t kRateSettleMs = 200;

}  // namespace

uint32_t PhasePercent(const UpdatePhase& phase) {
  if (phase.count == 0) return 0;
  // Multiplied in 64 bits: 50000000 * 100 would overflow 32.
  return static_cast<uint32_t>(uint64_t{phase.index} * 100 / phase.count);
}

void ProgressView::OnResend(uint32_t offset, uint32_t attempt) {
  const std::string where = HexId(offset) + ", try " + std::to_string(attempt);
  ShowWait("Waiting for the controller: resending the chunk at " + where, "Resending " + where);
}

void ProgressView::OnPhase(const UpdatePhase& phase) {
  // m_phase starts as kFlashInfo, so the first report is recognised by m_furthest still being -1.
  const bool kindChanged = m_furthest.load() < 0 || phase.kind != m_phase.load();
  m_phase.store(phase.kind);
  int furthest = m_furthest.load();
  // The mark only rises; a failed exchange reloads furthest and the test runs again.
  while (static_cast<int>(phase.kind) > furthest &&
         !m_furthest.compare_exchange_weak(furthest, static_cast<int>(phase.kind))) {
  }
  ShowPhase(phase, kindChanged, WriteRate(phase));
}

uint64_t ProgressView::WriteRate(const UpdatePhase& phase) {
  if (phase.kind != UpdatePhase::Kind::kWrite) return 0;
  const uint64_t now = SystemClock().NowMs();
  if (!m_writeStarted) {
    m_writeStarted = true;
    m_writeStartMs = now;
    m_writeStartBytes = phase.index;
    return 0;
  }
  const uint64_t elapsed = now - m_writeStartMs;
  if (elapsed < kRateSettleMs) return 0;
  // From 4096 bytes to 53248 in 2000 ms gives 49152 * 1000 / 2000 = 24576 bytes per second. The
  // min keeps an index below the start from wrapping around.
  return uint64_t{phase.index - std::min(phase.index, m_writeStartBytes)} * 1000 / elapsed;
}

bool ProgressView::IsNewStep(const UpdatePhase& phase, bool kindChanged,
                             uint32_t writeStepPercent) {
  if (phase.kind == UpdatePhase::Kind::kErase || phase.kind == UpdatePhase::Kind::kVerify) {
    return true;
  }
  if (phase.kind != UpdatePhase::Kind::kWrite) return kindChanged;
  // In steps of 10, 37% is step 3 and the next line comes at 40%. The step is remembered, so ask
  // once per report; writeStepPercent must not be 0.
  const uint32_t step = PhasePercent(phase) / writeStepPercent;
  if (!kindChanged && step == m_lastWriteStep) return false;
  m_lastWriteStep = step;
  return true;
}

void ProgressView::ReportLogIncomplete(uint32_t lostWrites, const std::string& logPath) {
  // Stored before the notice, and read again when the result is built.
  m_lostLogWrites = lostWrites;
  Notice("log-incomplete", {}, LogIncompleteSentence(lostWrites, logPath));
}

bool ProgressView::Reached(UpdatePhase::Kind kind) const {
  return m_furthest.load() >= static_cast<int>(kind);
}

}  // namespace halvex
