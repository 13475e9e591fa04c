#!/usr/bin/env bash
# Builds halvex-flash and flashes a sample image into the built-in virtual controller, in real
# time, with progress and the outcome on the terminal. Needs no display and no hardware.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVEX_WERROR=ON
cmake --build build -j"$(nproc)" --target halvex-flash

# The virtual controller's update area starts 0x2000 bytes into the body: a body of 0x12000
# bytes makes a 64 KiB area.
build/cli/halvex-flash sample-image build/sample.dat --size 0x12000
build/cli/halvex-flash flash build/sample.dat --device virtual --log build/1.txt
