#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, AddressSanitizer and UndefinedBehaviorSanitizer in
# build-fuzz, and runs each for a fixed time on a copy of its seed corpus. A crash, a sanitizer
# report, a hang or a broken promise of the update (see fuzz/README.md) fails the run and
# leaves the input that found it in build-fuzz/findings/<target>/.
# Usage: scripts/fuzz.sh [seconds per target, default 30] [target]...
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "${repo}"
seconds="${1:-30}"
shift || true
targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(image_launch_fuzzer update_fuzzer explain_fuzzer)

clangxx="$(command -v clang++ || command -v clang++-14 || true)"
if [ -z "${clangxx}" ]; then
  echo "fuzz.sh: clang++ not found (scripts/install-deps.sh installs it)" >&2
  exit 1
fi

build=build-fuzz
# Warnings are the normal build's gate (scripts/test.sh, -Werror); clang warns about things GCC
# does not, and that must not keep the fuzzers from running.
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer -g"
cmake -S . -B "${build}" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER="${clangxx}" \
  -DHALVEX_FUZZ=ON -DHALVEX_BUILD_TESTS=OFF -DHALVEX_WERROR=OFF \
  -DCMAKE_CXX_FLAGS="${flags}" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
cmake --build "${build}" -j"$(nproc)" --target "${targets[@]}"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
for target in "${targets[@]}"; do
  # The seeds stay as they are in the repo; what the run learns goes to a scratch copy.
  corpus="${build}/corpus/${target}"
  findings="${build}/findings/${target}"
  rm -rf "${corpus}"
  mkdir -p "${corpus}" "${findings}"
  cp fuzz/corpus/"${target}"/* "${corpus}/"
  echo "== ${target}: ${seconds} s"
  # -timeout: one input that runs for 10 s of real time has hung (every wait is virtual).
  "${build}/fuzz/${target}" "${corpus}" -max_total_time="${seconds}" -timeout=10 \
    -rss_limit_mb=2048 -max_len=4096 -print_final_stats=1 -artifact_prefix="${findings}/"
done
