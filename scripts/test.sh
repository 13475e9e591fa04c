#!/usr/bin/env bash
# Installs what is needed, builds with warnings as errors, and runs every test:
#   1. the Linux build and its whole suite (core, dialog, command line, GTK window under Xvfb);
#   1a. the page's core in WebAssembly (Emscripten) against the command line, in node, and
#      the page in headless Chromium (scripts/test-web.sh --page);
#   2. the Windows build (mingw-w64) with the whole core suite under Wine;
#   3. the Linux programs, the Windows ones under Wine and the page in Chromium, against a
#      controller behind /dev/uhid, in a VM that boots Debian's kernel (scripts/test-vm.sh);
#   4. the core suite again under AddressSanitizer + UndefinedBehaviorSanitizer, and the
#      threaded dialog tests under ThreadSanitizer;
#   5. each libFuzzer target for a short fixed time;
#   6. the Windows program driven under Wine and Xvfb;
#   7. the packages (the .deb from a clean build; the Windows zip and the page's zip from the
#      test builds above), tested as a user gets them: lintian, an install, the installed
#      files, a removal, the page's core run from its zip (docs/packages.md).
# `--quick` stops after step 1.
set -euo pipefail
cd "$(dirname "$0")/.."

quick=0
for arg in "$@"; do
  case "$arg" in
    --quick) quick=1 ;;
    *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
  esac
done

step() { printf '\n=== %s (%s)\n' "$1" "$(date +%T)"; }

step "installing packages"
if [ "$quick" = 1 ]; then bash scripts/install-deps.sh; else bash scripts/install-deps.sh --windows --web; fi

step "Linux build and tests"
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVEX_WERROR=ON
cmake --build build -j"$(nproc)"
ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 300
[ "$quick" = 1 ] && exit 0

step "the page's core in WebAssembly against the command line"
HALVEX_FLASH="$PWD/build/cli/halvex-flash" bash scripts/test-web.sh --page

step "Windows build and tests under Wine"
HALVEX_FLASH="$PWD/build/cli/halvex-flash" bash scripts/test-windows.sh

step "Programs through a real kernel HID stack in a VM"
bash scripts/test-vm.sh

step "sanitizers"
bash scripts/test-sanitizers.sh

step "fuzzing"
bash scripts/fuzz.sh 30

step "Windows program under Wine and Xvfb"
HALVEX_FLASH="$PWD/build/cli/halvex-flash" bash scripts/test-windows-e2e.sh

step "packages: build and test"
bash scripts/package.sh --from-test-builds deb zip web
bash scripts/test-packages.sh deb zip web

step "all tests passed"
