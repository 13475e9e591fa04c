#pragma once

#include <cstdint>

#include "protocol/update_engine.h"

namespace halvex {

// Where an update that did not complete stood when the controller was lost, as far as its
// outcome tells it: the failure's sentence and the status line's few words follow from it.

// An erase unit went unanswered and not a byte of the image was acknowledged after it: the
// controller was lost during the erase.
bool EndedInErase(const UpdateOutcome& outcome);
// An erase unit went unanswered, yet the controller answered the chunks after it: it did not
// erase there (most likely because its flash ends there), which no cable or re-plug changes.
bool EraseRefused(const UpdateOutcome& outcome);

// The erase unit that went unanswered, counted from 1, and how many units the area has.
struct EraseUnitPlace {
  uint32_t unit = 0;
  uint32_t count = 0;
};
EraseUnitPlace FailedEraseUnit(const UpdateOutcome& outcome);

}  // namespace halvex
