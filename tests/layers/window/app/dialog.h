#pragma once

// The dialog written on the window layer below it, as it may.
#include "window/layer.h"
