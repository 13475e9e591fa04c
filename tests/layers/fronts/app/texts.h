#pragma once

// What the fronts share lives below them.
