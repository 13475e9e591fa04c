#pragma once

// A front using what the fronts share, as it may.
#include "app/texts.h"
// A front reaching into the other front: the layer check must refuse it, though the command
// line stands before the page in the list of layers.
#include "cli/flash.h"
