#!/usr/bin/env bash
# Builds the page (the core in WebAssembly, with Emscripten) into build-web/, and with
# --serve serves it on http://localhost:PORT (8765 unless PORT is set), a secure context in
# which Chromium-based browsers offer WebHID. Needs what `scripts/install-deps.sh --web`
# installs; docs/web.md says the rest. CONTROLLER_VID (e.g. 0x1209) sets the controller's
# vendor id, as the option of the same name does in the other builds.
#   [CONTROLLER_VID=0xVVVV] scripts/web.sh [--serve]
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "${repo}"

serve=0
for arg in "$@"; do
  case "${arg}" in
    --serve) serve=1 ;;
    *) echo "usage: $0 [--serve]" >&2; exit 2 ;;
  esac
done

command -v emcmake >/dev/null ||
  { echo "web.sh: Emscripten is missing: run scripts/install-deps.sh --web" >&2; exit 1; }
# Emscripten's tools load node modules from Debian's folder, which a node installed from
# elsewhere does not search.
export NODE_PATH="${NODE_PATH:+${NODE_PATH}:}/usr/share/nodejs"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
# Built for size: the page is downloaded, and its time goes to waiting for the controller.
vid=()
[ -z "${CONTROLLER_VID:-}" ] || vid=("-DCONTROLLER_VID=${CONTROLLER_VID}")
emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel -DHALVEX_WERROR=ON \
  "${launcher[@]}" "${vid[@]}" >/dev/null
cmake --build build-web -j"$(nproc)"

site="${repo}/build-web/web/site"
echo "The page is in ${site}"
if [ "${serve}" = 1 ]; then
  port="${PORT:-8765}"
  echo "Serving it on http://localhost:${port}/ (Ctrl-C ends)"
  exec python3 -m http.server "${port}" --bind 127.0.0.1 --directory "${site}"
fi
