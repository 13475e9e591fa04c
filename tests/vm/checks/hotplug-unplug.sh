# A controller destroyed in the middle of the transfer ends the update as a failure: soon,
# with the exit code of a controller that stopped answering, and with a log that holds every
# exchange up to the unplugged chunk as the built-in controller's log does.
sample_image
start_controller --scenario unplug-transfer --flash-out "$work/flash.bin"
started=$SECONDS
status=0
timeout 60 "$flash_tool" flash "$work/sample.dat" --log "$work/1.txt" >"$work/flash.out" 2>&1 ||
  status=$?
[ "$status" = 3 ] || fail "flash ended with $status, not 3: $(tail -n 1 "$work/flash.out")"
# The unplug comes at chunk 200, a few seconds in; the failure must follow within seconds.
elapsed=$((SECONDS - started))
[ "$elapsed" -le 30 ] || fail "the failure took $elapsed s"
stop_controller
grep -q "Firmware update failure" "$work/flash.out" || fail "no failure title: $(cat "$work/flash.out")"

virtual_log unplug-transfer "$work/virtual-1.txt"
text() { iconv -f UTF-16 -t UTF-8 "$1" | tr -d '\r'; }
text "$work/1.txt" >"$work/1.lines"
text "$work/virtual-1.txt" >"$work/virtual-1.lines"
# Both logs hold the same exchanges up to the last chunk the controller acknowledged.
acknowledged=$(grep -n '^readbuffer:' "$work/virtual-1.lines" | tail -n 1 | cut -d: -f1)
cmp -s <(head -n "$acknowledged" "$work/1.lines") <(head -n "$acknowledged" "$work/virtual-1.lines") ||
  fail "the log differs from the built-in controller's before the unplug"
[ "$(tail -n 1 "$work/1.lines")" = "写入失败" ] ||
  fail "the log does not end with the failed write: $(tail -n 1 "$work/1.lines")"
echo "flash ended with 3 after $elapsed s; the log ends:"
tail -n 8 "$work/1.lines" | cut -c 1-60
diff "$work/virtual-1.lines" "$work/1.lines" | cut -c 1-60 || true
