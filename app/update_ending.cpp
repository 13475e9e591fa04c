#include "app/update_ending.h"

#include <algorithm>

namespace halvex {

bool EndedInErase(const UpdateOutcome& outcome) {
  return outcome.exit == UpdateExit::kWriteFailed && outcome.eraseFailed &&
         outcome.bytesWritten == 0;
}

bool EraseRefused(const UpdateOutcome& outcome) {
  if (!outcome.eraseFailed) return false;
  // A unit left unerased shows as a block that differs, or, where the controller takes no
  // write either, as chunks it stops acknowledging.
  return outcome.exit == UpdateExit::kVerifyMismatch ||
         (outcome.exit == UpdateExit::kWriteFailed && outcome.bytesWritten > 0);
}

EraseUnitPlace FailedEraseUnit(const UpdateOutcome& outcome) {
  // Known whenever an erase failed: the flash layout came before it.
  const uint64_t unitSize = std::max<uint32_t>(outcome.eraseUnitSize, 1);
  return {static_cast<uint32_t>(outcome.eraseFailedOffset / unitSize + 1),
          static_cast<uint32_t>((uint64_t{outcome.total} + unitSize - 1) / unitSize)};
}

}  // namespace halvex
