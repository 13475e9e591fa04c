#!/usr/bin/env bash
# Prints the path of a Linux halvex-flash for the Windows tests, which compare the .exe with
# it: HALVEX_FLASH when set, otherwise one built in build-win-linux (build output goes to
# standard error).
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
if [ -n "${HALVEX_FLASH:-}" ]; then
  echo "${HALVEX_FLASH}"
  exit 0
fi
if [ ! -f "${repo}/build-win-linux/CMakeCache.txt" ]; then
  cmake -S "${repo}" -B "${repo}/build-win-linux" -G Ninja -DHALVEX_WERROR=ON >&2
fi
cmake --build "${repo}/build-win-linux" -j 2 --target halvex-flash >&2
echo "${repo}/build-win-linux/cli/halvex-flash"
