# A whole update through hidraw: list finds the controller at its node, the update succeeds,
# the flash holds the image and the log is byte for byte the built-in virtual controller's.
sample_image
start_controller --flash-out "$work/flash.bin"
"$flash_tool" list >"$work/list.out" || fail "list found no controller: $(cat "$work/list.out")"
grep -q "^$node  $(printf '%04x' "$HALVEX_VID"):3208 " "$work/list.out" ||
  fail "list does not show $node: $(head -n 1 "$work/list.out")"
"$flash_tool" flash "$work/sample.dat" --log "$work/1.txt" >"$work/flash.out" 2>&1 ||
  fail "the update failed with $?: $(tail -n 2 "$work/flash.out")"
stop_controller
check_flash "$work/flash.bin" "$work/sample.dat"
virtual_log normal "$work/virtual-1.txt"
cmp "$work/1.txt" "$work/virtual-1.txt" ||
  fail "the log differs from the one the update of --device virtual leaves"
