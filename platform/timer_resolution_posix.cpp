/*
 * Leaves sleeps at the system's own precision; m_raised stays false.
 */
#include "platform/timer_resolution.h"

namespace halvex {

ScopedTimerResolution::ScopedTimerResolution() = default;
ScopedTimerResolution::~ScopedTimerResolution() = default;

}  // namespace halvex
