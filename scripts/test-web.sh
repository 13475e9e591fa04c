#!/usr/bin/env bash
# The page's core, compiled to WebAssembly, against the command line: for every named
# scenario of the virtual controller and in both paces, one whole update in node and one with
# `halvex-flash flash IMAGE --device virtual:SCENARIO`, the same image; the two update logs
# must be byte for byte the same, and so must the exit code and the outcome's name. The core
# must read the image's bytes, handed to it in memory, through one File per update, open the
# log and no other file, and keep no file of the image in its memory file system; a completed
# update must not give the button back before the controller is plugged in anew.
# Installs Emscripten (scripts/install-deps.sh --web) and builds the page (scripts/web.sh).
# With --page it also installs Chromium and drives the page in it headless, as a person
# would: an update that succeeds in English and one whose controller is unplugged in
# Chinese, each log the same bytes as halvex-flash's and each sentence the same as it prints
# in that language, with screenshots in build-web/screenshots/.
#   HALVEX_FLASH=path/to/halvex-flash scripts/test-web.sh [--page]
#   (default build/cli/halvex-flash)
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "${repo}"
flash="${HALVEX_FLASH:-${repo}/build/cli/halvex-flash}"
[ -x "${flash}" ] || { echo "test-web.sh: no halvex-flash at ${flash}" >&2; exit 1; }
page=0
for arg in "$@"; do
  case "${arg}" in
    --page) page=1 ;;
    *) echo "usage: $0 [--page]" >&2; exit 2 ;;
  esac
done

if [ "${page}" = 1 ]; then bash scripts/install-deps.sh --web --web-page
else bash scripts/install-deps.sh --web; fi
bash scripts/web.sh
core="${repo}/build-web/web/site/halvex-core.js"

work="$(mktemp -d)"
server=""
cleanup() {
  [ -z "${server}" ] || kill "${server}" 2>/dev/null || true
  rm -rf "${work}"
}
trap cleanup EXIT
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
  rm -f "${dir}/native.txt" "${dir}/wasm.txt"
  # Each its own copy: halvex-flash opens the image for itself alone.
  cp "${work}/image.dat" "${dir}/image.dat"
  local native_code=0
  "${flash}" flash "${dir}/image.dat" --device "virtual:${scenario}" "--${pace}" --json \
    --log "${dir}/native.txt" >"${dir}/native.json" 2>&1 || native_code=$?
  node --no-experimental-fetch tests/web/flash_in_node.js "${core}" "${work}/image.dat" \
    "${scenario}" "${pace}" "${dir}/wasm.txt" >"${dir}/wasm.json" 2>&1 || true
  local native wasm
  native="$(native_result "${dir}/native.json")"
  wasm="$(wasm_result "${dir}/wasm.json")"
  local verdict=ok
  if [ "${native}" != "${wasm}" ] || [ "${native%% *}" != "${native_code}" ]; then
    verdict="outcome differs: halvex-flash exit ${native_code}, '${native}'; wasm '${wasm}'"
  elif [ -e "${dir}/native.txt" ] || [ -e "${dir}/wasm.txt" ]; then
    cmp -s "${dir}/native.txt" "${dir}/wasm.txt" || verdict="the logs differ"
  fi
  local after opened opens stored connection_after
  after="$(sed -n 's/^{"files":\(\[[^]]*\]\),"imageOpens":\([0-9]*\),"memoryFiles":\(\[[^]]*\]\),"connectionAfter":\([0-9]*\)}$/\1 \2 \3 \4/p' \
    "${dir}/wasm.json")"
  read -r opened opens stored connection_after <<<"${after:-- - - -}"
  if [ "${verdict}" = ok ] && [ -e "${dir}/wasm.txt" ]; then
    if [ "${opened}" != '["/1.txt"]' ]; then
      verdict="the core opened ${opened} in its memory file system, not the log alone"
    elif [ "${opens}" != 1 ]; then
      verdict="${opens} Files read the image's bytes during the update, not one"
    elif [ "${stored}" != '["/1.txt"]' ]; then
      verdict="the memory file system held ${stored} after the update, not the log alone"
    elif [ "${wasm#* }" = completed ] && [ "${connection_after}" != 1 ]; then
      verdict="connect gave ${connection_after} right after a completed update, not 1 (a new plug needed)"
    fi
  fi
  echo "${scenario} ${pace}: ${native} (${verdict})" >"${dir}/verdict"
}

scenarios="$("${flash}" --help |
  awk '/^Virtual scenarios/ { listed = 1; next } listed && /^  [a-z]/ { print $1 }')"
[ -n "${scenarios}" ] || { echo "test-web.sh: no scenarios in halvex-flash --help" >&2; exit 1; }
# The runs mostly wait for the controller's answers in real time: run a few side by side,
# not so many that a loaded machine moves late answers into other reads.
running=0
for scenario in ${scenarios}; do
  for pace in paced fast; do
    run_pair "${scenario}" "${pace}" &
    running=$((running + 1))
    if [ "${running}" -ge 4 ]; then
      wait -n
      running=$((running - 1))
    fi
  done
done
wait
# Both sides answer in real time, so a machine loaded by the runs beside them can move a late
# answer into another read on one side only: a pair that differs runs once more, alone, and
# both verdicts are shown.
for verdict in "${work}"/*/verdict; do
  grep -q '(ok)$' "${verdict}" && continue
  read -r scenario pace _ <"${verdict}"
  first="$(cat "${verdict}")"
  run_pair "${scenario}" "${pace%:}"
  echo "${first}; run again alone: $(cat "${verdict}")" >&2
done
cat "${work}"/*/verdict

for scenario in ${scenarios}; do
  for pace in paced fast; do
    [ -e "${work}/${scenario}-${pace}/verdict" ] ||
      { echo "test-web.sh: ${scenario} ${pace} came to no verdict" >&2; exit 1; }
  done
done
if grep -L '(ok)$' "${work}"/*/verdict | grep -q .; then
  echo "test-web.sh: the WebAssembly core differs from halvex-flash" >&2
  exit 1
fi
echo "test-web.sh: $(ls "${work}"/*/verdict | wc -l) updates alike in WebAssembly and natively"

# The rule that the page shows a Linux user is the one the package installs.
rule="$(dirname "$(dirname "${flash}")")/res/70-halvex-update.rules"
[ -f "${rule}" ] || { echo "test-web.sh: no udev rule beside ${flash} (${rule})" >&2; exit 1; }
node --no-experimental-fetch -e '
  const [core, rule] = process.argv.slice(1);
  require(core)({}).then(module => {
    const texts = JSON.parse(module.ccall("halvex_page_texts", "string", [], []));
    if (texts.udevRule !== require("fs").readFileSync(rule, "utf8")) {
      console.error("test-web.sh: the page shows another udev rule than " + rule);
      process.exit(1);
    }
  });' "${core}" "${rule}"
cmp "${rule}" "$(dirname "${core}")/70-halvex-update.rules"
echo "test-web.sh: the page shows and serves the package's udev rule"
[ "${page}" = 1 ] || exit 0

# The page in Chromium, served from localhost (a secure context), against the paced logs of
# halvex-flash above: the page's default pace is the dialog's.
port=8765
while (echo >"/dev/tcp/127.0.0.1/${port}") 2>/dev/null; do port=$((port + 1)); done
python3 -m http.server "${port}" --bind 127.0.0.1 --directory build-web/web/site \
  >/dev/null 2>&1 &
server=$!
shots="${repo}/build-web/screenshots"
mkdir -p "${shots}"
said_by_flash() { python3 tests/web/said_by_flash.py "$1"; }
failed=0
for run in "normal en 1033 web-page-en" "unplug-transfer zh 2052 web-page-failure-zh"; do
  read -r scenario language language_id shot <<<"${run}"
  dir="${work}/${scenario}-paced"
  cp "${dir}/image.dat" "${dir}/said.dat"
  HALVEX_UI_LANGUAGE="${language_id}" "${flash}" flash "${dir}/said.dat" --paced --json \
    --device "virtual:${scenario}" --log "${dir}/said.txt" >"${dir}/said.json" || true
  if ! node --experimental-websocket tests/web/page_in_chromium.js \
    "http://localhost:${port}/index.html?virtual=${scenario}" "${dir}/image.dat" "${language}" \
    "${dir}/page.txt" "${shots}/${shot}.png" >"${dir}/page.json"; then
    echo "page ${scenario} ${language}: the page did not finish"
    failed=1
  elif ! cmp -s "${dir}/native.txt" "${dir}/page.txt"; then
    echo "page ${scenario} ${language}: the log differs from halvex-flash's"
    failed=1
  elif [ "$(cat "${dir}/page.json")" != "$(said_by_flash "${dir}/said.json")" ]; then
    echo "page ${scenario} ${language}: $(cat "${dir}/page.json"), but halvex-flash says" \
      "$(said_by_flash "${dir}/said.json")"
    failed=1
  else
    echo "page ${scenario} ${language}: $(cat "${dir}/page.json") (the same log and words)"
  fi
done
[ "${failed}" = 0 ] || { echo "test-web.sh: the page in Chromium failed" >&2; exit 1; }

# The page as a new user meets it (tests/web/page_trust.js), with axe-core 4 from npm in the
# build folder, against halvex-flash's logs of the same updates.
axe="${repo}/build-web/axe/node_modules/axe-core/axe.min.js"
[ -f "${axe}" ] || npm install --prefix build-web/axe --no-audit --no-fund axe-core@4 >/dev/null
trust="${work}/trust"
mkdir -p "${trust}"
cp "${work}/image.dat" "${trust}/image.dat"
cp "${work}/normal-paced/native.txt" "${trust}/paced.txt"
cp "${work}/normal-fast/native.txt" "${trust}/fast.txt"
# 32 KiB, the update the hidden tab used to stall.
"${flash}" sample-image "${trust}/timing.dat" --size $((0x2000 + 0x8000)) >/dev/null
for pace in paced fast; do
  cp "${trust}/timing.dat" "${trust}/timing-run.dat"
  "${flash}" flash "${trust}/timing-run.dat" --device virtual:normal "--${pace}" \
    --log "${trust}/timing-${pace}.txt" >/dev/null
done
"${flash}" sample-image "${trust}/big.dat" --size $((0x2000 + 0x100000)) >/dev/null
printf 'This is a text file, not a firmware image.\n' >"${trust}/refused.dat"
node --experimental-websocket tests/web/page_trust.js build-web/web/site "${trust}" "${axe}" \
  "${shots}" || { echo "test-web.sh: the page failed as a new user meets it" >&2; exit 1; }
