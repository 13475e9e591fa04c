#!/usr/bin/env bash
# Installs what is needed, builds with warnings as errors, and runs every test, in steps:
#   install      the packages of scripts/install-deps.sh, all at once;
#   linux        the Linux build and its whole suite (core, dialog, command line, GTK window
#                under Xvfb);
#   vm-linux     the Linux programs against a controller behind /dev/uhid and one on an
#                emulated USB bus, in a VM that boots Debian's kernel (scripts/test-vm.sh);
#   web          the page's core in WebAssembly (Emscripten) against the command line, in
#                node, and the page in headless Chromium (scripts/test-web.sh --page);
#   windows      the Windows build (mingw-w64) with the whole core suite under Wine;
#   vm-others    the VM's checks of the Windows programs under Wine and of the page in
#                Chromium through WebHID;
#   asan, tsan   the core suite again under AddressSanitizer + UndefinedBehaviorSanitizer, and
#                the threaded dialog tests under ThreadSanitizer;
#   fuzz         each libFuzzer target for a short fixed time;
#   windows-e2e  the Windows program driven under Wine and Xvfb;
#   packages     the packages built from the test builds above (the .deb from the Linux one,
#                the Windows zip and the page's zip), the zips tested as a user gets them;
#   deb          the .deb tested as a user gets it: lintian, an install, the installed files,
#                a removal (after the VM steps, whose guest sees this machine's files).
# Steps that do not need each other run side by side as far as the processors allow (nproc:
# taskset's affinity counts); each writes build-logs/STEP.log, printed whole when the step
# fails. The end is a table of each step's outcome and wall time, whatever the outcome.
# `--quick` runs only the first two.
set -euo pipefail
cd "$(dirname "$0")/.."
. scripts/steps.sh

quick=0
for arg in "$@"; do
  case "$arg" in
    --quick) quick=1 ;;
    *) echo "usage: $0 [--quick]" >&2; exit 2 ;;
  esac
done

flash=$PWD/build/cli/halvex-flash
export HALVEX_FLASH=$flash

run_install() {
  if [ "$quick" = 1 ]; then bash scripts/install-deps.sh
  else bash scripts/install-deps.sh --windows --web --web-page --vm; fi
}
# The Linux build is the .deb's too (scripts/package.sh --from-test-builds): its flags, its
# prefix, its manual pages.
run_linux() {
  . scripts/deb-build-flags.sh
  cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVEX_WERROR=ON \
    -DCMAKE_INSTALL_PREFIX=/usr -DHALVEX_MAN_PAGES=ON
  cmake --build build -j"$(nproc)"
  ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 300
}
run_vm-linux() { bash scripts/test-vm.sh --group linux; }
run_web() { bash scripts/test-web.sh --page; }
run_windows() { bash scripts/test-windows.sh; }
run_vm-others() { bash scripts/test-vm.sh --group others; }
run_asan() { bash scripts/test-sanitizers.sh asan; }
run_tsan() { bash scripts/test-sanitizers.sh tsan; }
run_fuzz() { bash scripts/fuzz.sh 30; }
run_windows-e2e() { bash scripts/test-windows-e2e.sh; }
run_packages() {
  bash scripts/package.sh --from-test-builds deb zip web
  bash scripts/test-packages.sh zip web
}
run_deb() { bash scripts/test-packages.sh deb; }

cores=$(nproc)
# A build takes every processor it is given, but not all of its time is spent compiling
# (configuring, linking, the tests' serial tails): up to four count as one build's share.
# The VM's emulated processor is one thread. One processor more than the machine has
# lets a build run beside the VM on two.
build=$((cores < 4 ? cores : 4))
steps_init build-logs $((cores + 1))
ctest_keys='tests passed|tests failed'
step install "$build" 'newly installed'
step linux "$build" "$ctest_keys" install
if [ "$quick" = 0 ]; then
  vm_keys='^(pass|fail) |passed, |^VM run'
  step vm-linux 1 "$vm_keys" linux
  step web "$build" '^test-web.sh: |^page ' linux
  step windows "$build" "$ctest_keys" linux
  # One VM at a time: the rig's folder is shared, and each takes an emulated processor.
  step vm-others 1 "$vm_keys" vm-linux windows web
  step asan "$build" "$ctest_keys" install
  step fuzz "$build" '^== |^Done [0-9]+ runs' install
  step tsan "$build" "$ctest_keys|ThreadSanitizer runs" install
  # Wine's programs and Xvfb, no build: the Windows build is done.
  step windows-e2e 1 '^[0-9]+ passed, ' windows
  # package.sh builds in build-win too: after the end-to-end test, not beside it.
  step packages "$build" '^packages: ' linux web windows-e2e
  step deb 1 '^packages: ' packages vm-linux vm-others
fi
steps_run
