#!/bin/bash
# Runs one check, tests/vm/checks/NAME.sh, in the guest with the time limit of run.env and
# prints its verdict: "pass NAME (N s)", or "fail NAME: " and the last line the check printed.
# The check's whole output goes to /halvex-vm/NAME.log.
name=$1
log=/halvex-vm/$name.log
# shellcheck source=/dev/null
. /halvex-vm/run.env
seconds=$(bash ./check-limit.sh "checks/$name.sh" "$HALVEX_CHECK_SECONDS")
started=$SECONDS
timeout -k 5 "$seconds" bash -c '. ./check-lib.sh && . "checks/$1.sh"' check "$name" \
  >"$log" 2>&1
status=$?
# A check that failed half-way may leave a uhid controller behind: the next check must not
# find it.
uhid_controller=$HALVEX_BUILD/tools/uhid_controller/halvex-uhid-controller
if pkill -TERM -f "$uhid_controller"; then
  echo "$name left a uhid controller running; it was ended" >>"$log"
  for _ in $(seq 100); do
    pgrep -f "$uhid_controller" >/dev/null || break
    sleep 0.1
  done
fi
if [ "$status" = 0 ]; then
  echo "pass $name ($((SECONDS - started)) s)"
elif [ "$status" = 124 ] || [ "$status" = 137 ]; then
  echo "fail $name: did not finish within $seconds s"
else
  echo "fail $name: $(grep -v '^$' "$log" | tail -n 1)"
fi
