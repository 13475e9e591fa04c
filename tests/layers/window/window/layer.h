#pragma once

// The window layer hands device events on, as it may: they come from below.
#include "hid/events.h"
