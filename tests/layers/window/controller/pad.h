#pragma once

// The controller's model reaching up into the window layer: the layer check must refuse it.
#include "window/layer.h"
