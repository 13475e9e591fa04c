# flash --wait, started with no controller present, picks up the controller that udev
# announces a few seconds later and updates it.
sample_image
"$flash_tool" flash "$work/sample.dat" --wait=60 --log "$work/1.txt" >"$work/flash.out" 2>&1 &
flash_pid=$!
sleep 3
kill -0 "$flash_pid" 2>/dev/null || fail "flash --wait ended before the controller came"
start_controller --flash-out "$work/flash.bin"
status=0
wait "$flash_pid" || status=$?
[ "$status" = 0 ] || fail "the update of the controller that came later ended with $status: $(tail -n 2 "$work/flash.out")"
stop_controller
check_flash "$work/flash.bin" "$work/sample.dat"
