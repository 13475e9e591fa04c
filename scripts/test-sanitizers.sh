#!/usr/bin/env bash
# Builds the core and its tests twice more and runs them under the sanitizers:
#   build-asan: AddressSanitizer + UndefinedBehaviorSanitizer, the whole core suite;
#   build-tsan: ThreadSanitizer, the tests in which the dialog's thread and the update worker
#               run together, and the virtual bus shared between two threads.
# Any report fails the run. Needs only what scripts/install-deps.sh installs.
# Usage: scripts/test-sanitizers.sh [asan|tsan]...   (both when none is named)
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "${repo}"
jobs="$(nproc)"

# configure_and_build DIR FLAGS [TARGET...]: every target when none is named.
configure_and_build() {
  local dir="$1" flags="$2"
  shift 2
  cmake -S . -B "${dir}" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVEX_WERROR=ON \
    -DCMAKE_CXX_FLAGS="${flags}" -DCMAKE_EXE_LINKER_FLAGS="${flags}"
  local targets=()
  [ $# -eq 0 ] || targets=(--target "$@")
  cmake --build "${dir}" -j"${jobs}" "${targets[@]}"
}

run_asan() {
  configure_and_build build-asan \
    "-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"
  ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1" \
    LSAN_OPTIONS="suppressions=${repo}/scripts/lsan-suppressions.txt:print_suppressions=0" \
    UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    ctest --test-dir build-asan --output-on-failure -j"${jobs}"
}

# The suites of the dialog tests, whatever they are named today, and the bus shared by a
# worker and a plugging thread.
tsan_filter() {
  local suites
  suites="$(grep -ohE '^TEST(_F|_P)?\([A-Za-z0-9_]+' tests/app/update_dlg*_test.cpp 2>/dev/null |
    sed 's/.*(//' | sort -u | paste -sd'|' -)"
  local filter='VirtualBusTest\.ExchangesSurviveConcurrentPlugging'
  [ -n "${suites}" ] && filter="^(${suites})\\.|${filter}"
  echo "${filter}"
}

run_tsan() {
  # Those tests are all in the portable suite: the other programs are not built.
  configure_and_build build-tsan "-fsanitize=thread -fno-omit-frame-pointer" halvex_tests
  local filter
  filter="$(tsan_filter)"
  echo "ThreadSanitizer runs: ${filter}"
  TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
    ctest --test-dir build-tsan --output-on-failure -j"${jobs}" -R "${filter}"
}

targets=("$@")
[ ${#targets[@]} -eq 0 ] && targets=(asan tsan)
for target in "${targets[@]}"; do
  case "${target}" in
    asan) run_asan ;;
    tsan) run_tsan ;;
    *) echo "usage: $0 [asan|tsan]..." >&2; exit 2 ;;
  esac
done
