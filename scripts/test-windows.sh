#!/usr/bin/env bash
# Builds the Windows programs with mingw-w64 and runs the whole test suite under Wine,
# halvex-flash.exe included: its tests compare it with the Linux halvex-flash (HALVEX_FLASH,
# or one built in build-win-linux). Needs what `scripts/install-deps.sh --windows` installs;
# installs nothing itself. Runs without a display.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${repo}/build-win"

linux_flash="$(bash "${repo}/scripts/linux-flash-tool.sh")"
cmake -S "${repo}" -B "${build}" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="${repo}/cmake/mingw-w64-x86_64.cmake" -DHALVEX_WERROR=ON \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVEX_LINUX_FLASH="${linux_flash}"
cmake --build "${build}" -j 2

# A throw-away prefix: nothing of an earlier run or of the user's own Wine leaks in.
WINEPREFIX="$(mktemp -d /tmp/halvex-wine.XXXXXX)"
export WINEPREFIX
export WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko installers
export WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY

cleanup() {
  wineserver -k || true
  rm -rf "${WINEPREFIX}"
}
trap cleanup EXIT

# One persistent server and one booted prefix for the whole run, instead of one per test
# program start. Booting also brings up Wine's own HID devices, which discovery tests list.
# Booted without address randomisation too, for the reason the test programs run without it
# (cmake/mingw-w64-x86_64.cmake): a failed start of wineboot or of a service it starts would
# otherwise break the run now and then.
wineserver -p
setarch --addr-no-randomize wine wineboot

# Wine's errors stay on for the tests: a program that Wine fails to start prints nothing else,
# and ctest shows a test's output only when the test fails.
# Each test is a Wine process of its own, with its own scratch folder and pipe names, so the
# tests can run side by side on the one server.
WINEDEBUG=-all,err+all ctest --test-dir "${build}" --output-on-failure -j"$(nproc)"
