# A user who may not open the controller's node is told so, with the fix, by list and flash.
sample_image
start_controller
[ "$(stat -c %a "$node")" = 600 ] || fail "$node is open to others: $(stat -c %a "$node")"
status=0
as_nobody "$flash_tool" list >"$work/list.out" 2>&1 || status=$?
[ "$status" = 2 ] || fail "list as nobody ended with $status, not 2"
grep -q "^$node " "$work/list.out" || fail "list as nobody does not show $node: $(cat "$work/list.out")"
grep -q "copy 70-halvex-update.rules to /etc/udev/rules.d" "$work/list.out" ||
  fail "list as nobody gives no hint: $(cat "$work/list.out")"
status=0
as_nobody "$flash_tool" flash "$work/sample.dat" --log /tmp/nobody-1.txt >"$work/flash.out" 2>&1 ||
  status=$?
[ "$status" = 2 ] || fail "flash as nobody ended with $status, not 2: $(tail -n 1 "$work/flash.out")"
grep -q "Cannot open $node.*70-halvex-update.rules" "$work/flash.out" ||
  fail "flash as nobody gives no hint: $(cat "$work/flash.out")"
