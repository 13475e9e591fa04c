#pragma once

// A front using the layer below it, as it may.
#include "hid/channel.h"
