# With the project's rule matching as it is and granting every user access through the mode
# (what the uaccess tag does for the seat user where logind runs), a user without rights of
# his own completes an update.
sample_image
sed 's/TAG+="uaccess"/MODE="0666"/' "$udev_rule" | install_rule 70-halvex-test-mode.rules
grep -q 'MODE="0666"' /etc/udev/rules.d/70-halvex-test-mode.rules || fail "no rule line in $udev_rule"
start_controller --flash-out "$work/flash.bin"
[ "$(stat -c %a "$node")" = 666 ] || fail "the rule left $node at mode $(stat -c %a "$node")"
mkdir "$work/nobody" && chown nobody "$work/nobody"
as_nobody "$flash_tool" flash "$work/sample.dat" --log "$work/nobody/1.txt" >"$work/flash.out" 2>&1 ||
  fail "the update as nobody ended with $?: $(tail -n 1 "$work/flash.out")"
stop_controller
check_flash "$work/flash.bin" "$work/sample.dat"
