# station: controllers created one after another are each updated as they come, the second
# only once the first has gone; --count 2 ends the station with exit code 0, one log per
# update, each the log of a single update of the built-in virtual controller.
sample_image 0x4000
"$flash_tool" station "$work/sample.dat" --count 2 --log-dir "$work/logs" \
  >"$work/station.out" 2>&1 &
station_pid=$!
at_exit "kill -TERM $station_pid 2>/dev/null || true"
wait_until 10 "the station to print the image" grep -q "SHA-256: " "$work/station.out"
virtual_log normal "$work/virtual-1.txt"
for round in 1 2; do
  start_controller --flash-out "$work/flash-$round.bin"
  wait_until 60 "update $round" grep -q "^Updated $round, failed 0" "$work/station.out"
  stop_controller
  check_flash "$work/flash-$round.bin" "$work/sample.dat"
  log=$(ls "$work/logs/$round-"*.txt) || fail "no log of update $round: $(ls "$work/logs")"
  cmp "$log" "$work/virtual-1.txt" ||
    fail "the log of update $round differs from the one of --device virtual"
done
status=0
wait "$station_pid" || status=$?
[ "$status" = 0 ] || fail "the station ended with $status: $(tail -n 2 "$work/station.out")"

# A second station into the same folder keeps the logs of the first and numbers on after them.
cp "$work/logs/1-"*.txt "$work/first-log.txt"
"$flash_tool" station "$work/sample.dat" --count 1 --log-dir "$work/logs" \
  >"$work/station-again.out" 2>&1 &
station_pid=$!
wait_until 10 "the second station to start" grep -q "numbered from 3" "$work/station-again.out"
start_controller --flash-out "$work/flash-3.bin"
wait_until 60 "update 3" grep -q "^Updated 1, failed 0" "$work/station-again.out"
stop_controller
status=0
wait "$station_pid" || status=$?
[ "$status" = 0 ] || fail "the second station ended with $status"
ls "$work/logs/3-"*.txt >/dev/null || fail "no log 3: $(ls "$work/logs")"
cmp -s "$work/logs/1-"*.txt "$work/first-log.txt" || fail "the second station replaced log 1"
