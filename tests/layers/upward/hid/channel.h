#pragma once

// A lower layer reaching up into a front: the layer check must refuse it.
#include "app/window.h"
