#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "controller/virtual_controller.h"
#include "platform/clock.h"

namespace halvex::testing {

// Virtual time that refuses to pass a deadline: a wait that would never end throws Overrun
// instead of hanging the run.
class DeadlineClock final : public Clock {
 public:
  struct Overrun {};

  void SetDeadline(uint64_t deadlineMs) { m_deadlineMs = deadlineMs; }
  uint64_t NowMs() override { return m_nowMs.load(); }
  void Sleep(uint32_t ms) override {
    if (m_nowMs.fetch_add(ms) + ms > m_deadlineMs) throw Overrun{};
  }

 private:
  std::atomic<uint64_t> m_nowMs{0};
  uint64_t m_deadlineMs = UINT64_MAX;
};

// The longest an update may take, in virtual time, when every wait of the protocol runs to
// its limit: an update that takes longer waits for something that may never come.
uint64_t WorstCaseUpdateMs(uint32_t updateStart, uint32_t eraseUnitSize, uint32_t fileContent);

// The 4096 image bytes that the update compares with the controller's block at `address` of
// the update area: what the file holds there, and erased flash behind its end.
std::vector<uint8_t> ImageBlock(const std::vector<uint8_t>& image, uint32_t updateStart,
                                uint32_t address);

// Block addresses in the order the controller was asked for their checksums.
std::vector<uint32_t> ComparedBlocks(const VirtualController& controller);

// Why a completed update should not have been called one, or empty: a compared block that the
// flash does not hold (a checksum collision aside, which no host can see), a block of the area
// that was never compared, or a save-head that never reached the controller. Blocks 0 and 1
// count only when `headBlocksVerified`.
std::string FalseSuccess(const VirtualController& controller, const std::vector<uint8_t>& image,
                         uint32_t updateStart, uint32_t fileContent, bool headBlocksVerified);

}  // namespace halvex::testing
