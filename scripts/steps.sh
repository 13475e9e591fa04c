# Sourced by scripts/test.sh: runs steps side by side as far as what each needs and the
# machine's processors allow, each with a log of its own, and prints a table of their times.
#   steps_init LOG_FOLDER CAPACITY
#   step NAME WEIGHT KEY_PATTERN [NEEDED_STEP...]   runs the function run_NAME
#   steps_run                                        returns the count of steps that failed
# A step starts once every step it needs has passed, when the weights of the steps running
# and its own fit in CAPACITY (or nothing else runs); among those ready, the one declared
# first starts first. A step whose needed step failed fails without running. A step that
# passes prints the lines of its log that match KEY_PATTERN (an extended regular expression);
# one that fails prints its whole log.

step_names=()
declare -A step_weight step_keys step_needs step_state step_pid step_began step_seconds

steps_init() {
  step_logs=$1
  step_capacity=$2
  rm -rf "$step_logs"
  mkdir -p "$step_logs"
  steps_started=$SECONDS
  # Each step runs in a process group of its own, which an interrupted run ends whole.
  set -m
  trap steps_stop EXIT
}

step() {
  local name=$1
  step_names+=("$name")
  step_weight[$name]=$2
  step_keys[$name]=$3
  shift 3
  step_needs[$name]="$*"
  step_state[$name]=waiting
}

steps_stop() {
  local name
  for name in "${step_names[@]}"; do
    [ "${step_state[$name]}" != running ] || kill -TERM -- "-${step_pid[$name]}" 2>/dev/null || true
  done
}

# step_launch NAME: the step's function in the background, in a bash that stops at the
# first failing command; its status lands in NAME.status when it ends.
step_launch() {
  local name=$1
  step_state[$name]=running
  step_began[$name]=$SECONDS
  printf '=== %s: started (%s)\n' "$name" "$(date +%T)"
  (
    set +e
    (set -e; "run_$name") </dev/null >"$step_logs/$name.log" 2>&1
    echo $? >"$step_logs/$name.status.part"
    mv "$step_logs/$name.status.part" "$step_logs/$name.status"
  ) &
  step_pid[$name]=$!
}

# step_end NAME STATE: prints the outcome of a step that ended.
step_end() {
  local name=$1
  step_state[$name]=$2
  step_seconds[$name]=$((SECONDS - ${step_began[$name]}))
  case "$2" in
    passed)
      printf '=== %s: passed in %s\n' "$name" "$(step_duration "${step_seconds[$name]}")"
      grep -E -- "${step_keys[$name]}" "$step_logs/$name.log" | sed 's/^/    /' || true
      ;;
    failed)
      printf '=== %s: FAILED after %s; its log, %s:\n' "$name" \
        "$(step_duration "${step_seconds[$name]}")" "$step_logs/$name.log"
      sed 's/^/    /' "$step_logs/$name.log"
      ;;
  esac
}

step_duration() { printf '%d:%02d' $(($1 / 60)) $(($1 % 60)); }

# step_ready NAME: 0 when every needed step passed, 1 while one has yet to, 2 when one failed.
step_ready() {
  local need
  for need in ${step_needs[$1]}; do
    case "${step_state[$need]}" in
      passed) ;;
      failed | not-run) return 2 ;;
      *) return 1 ;;
    esac
  done
  return 0
}

steps_run() {
  local name load busy ready
  while :; do
    for name in "${step_names[@]}"; do
      [ "${step_state[$name]}" = running ] && [ -f "$step_logs/$name.status" ] || continue
      wait "${step_pid[$name]}" 2>/dev/null || true
      if [ "$(cat "$step_logs/$name.status")" = 0 ]; then step_end "$name" passed
      else step_end "$name" failed; fi
    done
    load=0
    busy=0
    for name in "${step_names[@]}"; do
      [ "${step_state[$name]}" != running ] || { load=$((load + ${step_weight[$name]})); busy=1; }
    done
    for name in "${step_names[@]}"; do
      [ "${step_state[$name]}" = waiting ] || continue
      ready=0
      step_ready "$name" || ready=$?
      if [ "$ready" = 2 ]; then
        step_state[$name]=not-run
        printf '=== %s: FAILED, not run: a step it needs (%s) did not pass\n' "$name" \
          "${step_needs[$name]}"
      elif [ "$ready" = 0 ] && { [ "$busy" = 0 ] ||
        [ $((load + ${step_weight[$name]})) -le "$step_capacity" ]; }; then
        step_launch "$name"
        load=$((load + ${step_weight[$name]}))
        busy=1
      fi
    done
    [ "$busy" = 1 ] || break
    sleep 1
  done
  steps_table
}

# The table of times, in the order the steps were declared; returns the count of failures.
steps_table() {
  local name failures=0 time
  printf '\n%-14s %-8s %s\n' step outcome "wall time"
  for name in "${step_names[@]}"; do
    time=-
    [ -z "${step_seconds[$name]:-}" ] || time=$(step_duration "${step_seconds[$name]}")
    printf '%-14s %-8s %s\n' "$name" "${step_state[$name]}" "$time"
    [ "${step_state[$name]}" = passed ] || failures=$((failures + 1))
  done
  printf '%-14s %-8s %s   (%d processors)\n' total "" \
    "$(step_duration $((SECONDS - steps_started)))" "$(nproc)"
  return "$failures"
}
