# The guest is what the other checks take it for: the host's root under a writable overlay,
# the kernel's HID stack with uhid and hidraw, and a udevd that answers.
[ "$(stat -f -c %T /)" = overlayfs ] || fail "the root is $(stat -f -c %T /), not the overlay"
touch /usr/halvex-vm-write-test || fail "the overlay is not writable"
[ -c /dev/uhid ] || fail "no /dev/uhid"
for module in hid hid_generic uhid; do
  [ -d "/sys/module/$module" ] || fail "module $module is not loaded"
done
grep -qw hidraw /proc/devices || fail "the kernel has no hidraw devices"
udevadm control --ping || fail "udevd does not answer"
[ -x "$flash_tool" ] || fail "no halvex-flash at $flash_tool"
