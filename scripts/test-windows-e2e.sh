#!/usr/bin/env bash
# Runs the Windows program halvex-update.exe under Wine and Xvfb as a person would: both
# languages without a controller, an update of the virtual controller through the open-file
# dialog in both languages with its status line followed, and the virtual cable pulled and
# plugged with Ctrl+U (tests/e2e/win32_e2e.py).
# Screenshots and the update log go to build-win/e2e-output/; with --update-docs the screenshots
# of the window, of its status line during an update and of the two notices in both languages
# also replace those in docs/images/.
#
# Needs what `scripts/install-deps.sh --windows` installs (Wine, Xvfb, xdotool, ImageMagick,
# the WenQuanYi fonts, the zh_CN and en_US locales). Builds the .exe in build-win and, for the
# sample image and the reference log, halvex-flash in build-win-linux unless HALVEX_FLASH
# names one.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${repo}/build-win"
update_docs=0
for arg in "$@"; do
  case "$arg" in
    --update-docs) update_docs=1 ;;
    *) echo "usage: $0 [--update-docs]" >&2; exit 2 ;;
  esac
done

for locale in zh_CN en_US; do
  if ! locale -a | grep -qi "^${locale}\.utf-\?8$"; then
    echo "the ${locale}.UTF-8 locale is missing: run scripts/install-deps.sh --windows" >&2
    exit 1
  fi
done

if [ ! -f "${build}/CMakeCache.txt" ]; then
  cmake -S "${repo}" -B "${build}" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="${repo}/cmake/mingw-w64-x86_64.cmake" -DHALVEX_WERROR=ON \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
cmake --build "${build}" -j 2 --target halvex-update halvex-accessible-tree

flash_tool="$(bash "${repo}/scripts/linux-flash-tool.sh")"

output="${build}/e2e-output"
python3 "${repo}/tests/e2e/win32_e2e.py" --program "${build}/app/win32/halvex-update.exe" \
  --flash-tool "${flash_tool}" --accessible-tree "${build}/tests/halvex-accessible-tree.exe" \
  --output "${output}"

if [ "${update_docs}" = 1 ]; then
  cp "${output}/halvex-update-windows-zh.png" "${output}/halvex-update-windows-en.png" \
    "${output}/status-line-windows-zh.png" "${output}/status-line-windows-en.png" \
    "${output}/status-unplug-erase-windows-en.png" \
    "${output}"/notice-*-windows-zh.png "${output}"/notice-*-windows-en.png "${repo}/docs/images/"
fi
