# A whole update through hidraw: list finds the controller at its node, the update succeeds,
# the flash holds the image and the log is byte for byte the built-in virtual controller's.
sample_image
start_controller --flash-out "$work/flash.bin"
"$flash_tool" list >"$work/list.out" || fail "list found no controller: $(cat "$work/list.out")"
grep -q "^$node  $(printf '%04x' "$HALVEX_VID"):3208 " "$work/list.out" ||
  fail "list does not show $node: $(head -n 1 "$work/list.out")"
update_like_virtual "$flash_tool"
