#!/usr/bin/env bash
# Prints the page's figures:
#   - the wall time of one whole update of a 256 KiB update area by the page's core in
#     WebAssembly (in node, as tests/web/flash_in_node.js runs it) against halvex-flash's, in
#     the fast and in the paced pace (PACED_KIB sets a smaller image for the paced one), each
#     the median of RUNS runs (3 unless set);
#   - the same fast update by the page in headless Chromium (its worker), in front and with
#     another tab in front, against halvex-flash's, and the ratio of hidden to front;
#   - the page's size: halvex-core.wasm, halvex-core.js and the whole site folder, raw and
#     gzipped with gzip -9 (the folder as the sum of its files, each gzipped, as a server
#     sends them).
# Both sides play the virtual controller's "normal" scenario, which answers every request at
# once: no other answer time can be chosen from the command line or from the page's core, so
# the figures are the cost of each program with its pauses, not of a controller's latency.
# Each time is a whole process, start-up included (for the core: node and the module's
# compilation); the page's from the click to the outcome, in Chromium (scripts/install-deps.sh
# --web-page). Builds halvex-flash in build/ and the page with scripts/web.sh first.
#   RUNS=3 PACED_KIB=256 scripts/bench-web.sh
set -euo pipefail
repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "${repo}"
runs="${RUNS:-3}"
paced_kib="${PACED_KIB:-256}"
fast_kib=256

cmake --build build -j"$(nproc)" --target halvex-flash >&2
bash scripts/web.sh >&2
flash="${repo}/build/cli/halvex-flash"
site="${repo}/build-web/web/site"

work="$(mktemp -d)"
trap 'rm -rf "${work}"' EXIT

# Seconds that one update takes: "native" or "wasm", the pace and the image.
time_update() {
  local side="$1" pace="$2" image="$3" start end
  cp "${image}" "${work}/run.dat"
  start="${EPOCHREALTIME}"
  if [ "${side}" = native ]; then
    "${flash}" flash "${work}/run.dat" --device virtual:normal "--${pace}" --json \
      --log "${work}/run.txt" >"${work}/run.json" || true
  else
    node --no-experimental-fetch tests/web/flash_in_node.js "${site}/halvex-core.js" \
      "${work}/run.dat" normal "${pace}" "${work}/run.txt" >"${work}/run.json" || true
  fi
  end="${EPOCHREALTIME}"
  # A figure counts only for an update that completed.
  grep -q '"exitCode":0,"outcome":"completed"' "${work}/run.json" ||
    { echo "bench-web.sh: the ${side} ${pace} update did not complete" >&2; exit 1; }
  awk -v s="${start}" -v e="${end}" 'BEGIN { printf "%.2f\n", e - s }'
}

median() { sort -n | awk '{ t[NR] = $1 } END { print t[int((NR + 1) / 2)] }'; }

compare() {
  local pace="$1" kib="$2" image="${work}/$2.dat" native=() wasm=() n w
  # The virtual controller's update area begins 0x2000 bytes into the body.
  [ -e "${image}" ] || "${flash}" sample-image "${image}" --size $((0x2000 + kib * 1024)) >/dev/null
  # Alternated, so that load from elsewhere falls on both sides alike.
  for _ in $(seq "${runs}"); do
    native+=("$(time_update native "${pace}" "${image}")")
    wasm+=("$(time_update wasm "${pace}" "${image}")")
  done
  n="$(printf '%s\n' "${native[@]}" | median)"
  w="$(printf '%s\n' "${wasm[@]}" | median)"
  awk -v p="${pace}" -v k="${kib}" -v n="${n}" -v w="${w}" \
    'BEGIN { printf "wasm %s %d KiB: %.2f s; native: %.2f s (%.2fx)\n", p, k, w, n, w / n }'
}

echo "Whole updates into the virtual controller answering at once (virtual:normal)," \
  "median of ${runs} runs:"
compare fast "${fast_kib}"
compare paced "${paced_kib}"
# The page in Chromium: the worker's update in front and in a hidden tab.
cp "${work}/${fast_kib}.dat" "${work}/page.dat"
"${flash}" flash "${work}/page.dat" --device virtual:normal --fast --log "${work}/page-log.txt" \
  >/dev/null
native="$(time_update native fast "${work}/${fast_kib}.dat")"
read -r front hidden < <(node --experimental-websocket tests/web/page_bench.js "${site}" \
  "${work}/${fast_kib}.dat" fast "${work}/page-log.txt" "${runs}")
awk -v k="${fast_kib}" -v f="${front}" -v h="${hidden}" -v n="${native}" 'BEGIN {
  printf "page (worker, Chromium) fast %d KiB: %.2f s in front, %.2f s hidden (hidden/front %.2fx); native: %.2f s (front %.2fx)\n",
         k, f, h, h / f, n, f / n }'
start="${EPOCHREALTIME}"
node --no-experimental-fetch -e 'require(process.argv[1])({})' "${site}/halvex-core.js"
end="${EPOCHREALTIME}"
awk -v s="${start}" -v e="${end}" 'BEGIN {
  printf "wasm start-up alone (node, the module compiled), in each wasm time: %.2f s\n", e - s }'

gzipped() { gzip -9 -c "$1" | wc -c; }
raw() { wc -c <"$1"; }
echo "The page's size (raw; gzip -9):"
for file in halvex-core.wasm halvex-core.js; do
  echo "${file}: $(raw "${site}/${file}") bytes; $(gzipped "${site}/${file}") bytes"
done
total_raw=0
total_gzip=0
files=0
for file in "${site}"/*; do
  total_raw=$((total_raw + $(raw "${file}")))
  total_gzip=$((total_gzip + $(gzipped "${file}")))
  files=$((files + 1))
done
echo "the site folder (${files} files): ${total_raw} bytes; ${total_gzip} bytes"
