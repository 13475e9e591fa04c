# A HID device of another vendor with the controller's product id is neither taken for the
# controller nor reported as one the user may not open, and the project's rule leaves it alone.
install_rule 70-halvex-update.rules <"$udev_rule"
watch_udev
other_vid=$(printf '0x%04x' $((HALVEX_VID ^ 0x0001)))
"$uhid_controller" --vid "$other_vid" >>"$work/controller.log" 2>&1 &
controller_pid=$!
other_name="0003:$(printf '%04X' "$other_vid"):3208."
other_hidraw() { ls "/sys/bus/hid/devices/$(ls /sys/bus/hid/devices | grep "^$other_name")/hidraw"; }
other_present() { [ -n "$(other_hidraw 2>/dev/null)" ]; }
wait_until 10 "the other vendor's device" other_present
other_node=/dev/$(other_hidraw)
udev_handled "$other_node"
! has_tag "$other_node" uaccess || fail "the project's rule tags the other vendor's $other_node"
status=0
"$flash_tool" list >"$work/list.out" 2>&1 || status=$?
[ "$status" = 2 ] || fail "list with only another vendor's device ended with $status: $(cat "$work/list.out")"
status=0
as_nobody "$flash_tool" list >"$work/nobody-list.out" 2>&1 || status=$?
[ "$status" = 2 ] || fail "list as nobody ended with $status"
! grep -q "$other_node\|70-halvex-update.rules" "$work/nobody-list.out" ||
  fail "list as nobody reports the other vendor's device: $(cat "$work/nobody-list.out")"
