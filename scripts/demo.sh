#!/usr/bin/env bash
# Builds halvex-flash and flashes a sample image into the built-in virtual controller, in real
# time, with progress and the outcome on the terminal. Needs no display and no hardware, and
# installs only what that build needs (scripts/install-deps.sh --demo). Builds in build-demo/,
# without the tests, so that it leaves the test build in build/ as it was.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh --demo
cmake -S . -B build-demo -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVEX_WERROR=ON \
  -DHALVEX_BUILD_TESTS=OFF
cmake --build build-demo -j"$(nproc)" --target halvex-flash

# The virtual controller's update area starts 0x2000 bytes into the body: a body of 0x12000
# bytes makes a 64 KiB area.
build-demo/cli/halvex-flash sample-image build-demo/sample.dat --size 0x12000
build-demo/cli/halvex-flash flash build-demo/sample.dat --device virtual --log build-demo/1.txt
