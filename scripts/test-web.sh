#!/usr/bin/env bash
# The page's core, compiled to WebAssembly, against the command line: for every named
# scenario of the virtual controller and in both paces, one whole update in node and one with
# `halvex-flash flash IMAGE --device virtual:SCENARIO`, the same image; the two update logs
# must be byte for byte the same, and so must the exit code and the outcome's name.
# Installs Emscripten (scripts/install-deps.sh --web) and builds the page (scripts/web.sh).
#   HALVEX_FLASH=path/to/halvex-flash scripts/test-web.sh   (default build/cli/halvex-flash)
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "${repo}"
flash="${HALVEX_FLASH:-${repo}/build/cli/halvex-flash}"
[ -x "${flash}" ] || { echo "test-web.sh: no halvex-flash at ${flash}" >&2; exit 1; }

bash scripts/install-deps.sh --web
bash scripts/web.sh
core="${repo}/build-web/web/site/halvex-core.js"

work="$(mktemp -d)"
trap 'rm -rf "${work}"' EXIT
# 20 KiB: an update area of three erase units and blocks, 268 chunks, so that every
# scenario's fault (chunk 200, the second erase unit, block 2) falls inside it.
"${flash}" sample-image "${work}/image.dat" --size 0x5000 >/dev/null

# Prints "EXIT OUTCOME" of halvex-flash's --json result line.
native_result() {
  sed -n 's/^{"event":"result","exitCode":\([0-9]*\),"outcome":"\([^"]*\)".*/\1 \2/p' "$1"
}
# Prints "EXIT OUTCOME" of the node run's line.
wasm_result() {
  sed -n 's/^{"exitCode":\([0-9]*\),"outcome":"\([^"]*\)"}$/\1 \2/p' "$1"
}

run_pair() {
  local scenario="$1" pace="$2" dir="${work}/$1-$2"
  mkdir -p "${dir}"
  # Each its own copy: halvex-flash opens the image for itself alone.
  cp "${work}/image.dat" "${dir}/image.dat"
  local native_code=0
  "${flash}" flash "${dir}/image.dat" --device "virtual:${scenario}" "--${pace}" --json \
    --log "${dir}/native.txt" >"${dir}/native.json" 2>&1 || native_code=$?
  node --no-experimental-fetch tests/web/flash_in_node.js "${core}" "${work}/image.dat" \
    "${scenario}" "${pace}" "${dir}/wasm.txt" >"${dir}/wasm.json" 2>&1
  local native wasm
  native="$(native_result "${dir}/native.json")"
  wasm="$(wasm_result "${dir}/wasm.json")"
  local verdict=ok
  if [ "${native}" != "${wasm}" ] || [ "${native%% *}" != "${native_code}" ]; then
    verdict="outcome differs: halvex-flash exit ${native_code}, '${native}'; wasm '${wasm}'"
  elif [ -e "${dir}/native.txt" ] || [ -e "${dir}/wasm.txt" ]; then
    cmp -s "${dir}/native.txt" "${dir}/wasm.txt" || verdict="the logs differ"
  fi
  echo "${scenario} ${pace}: ${native} (${verdict})" >"${dir}/verdict"
}

scenarios="$("${flash}" --help |
  awk '/^Virtual scenarios/ { listed = 1; next } listed && /^  [a-z]/ { print $1 }')"
[ -n "${scenarios}" ] || { echo "test-web.sh: no scenarios in halvex-flash --help" >&2; exit 1; }
# The runs mostly wait for the controller's answers in real time: run them side by side.
for scenario in ${scenarios}; do
  for pace in paced fast; do run_pair "${scenario}" "${pace}" & done
done
wait
cat "${work}"/*/verdict
if grep -L '(ok)$' "${work}"/*/verdict | grep -q .; then
  echo "test-web.sh: the WebAssembly core differs from halvex-flash" >&2
  exit 1
fi
echo "test-web.sh: $(ls "${work}"/*/verdict | wc -l) updates alike in WebAssembly and natively"
