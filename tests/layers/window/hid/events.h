#pragma once

// Device events, below the window layer.
