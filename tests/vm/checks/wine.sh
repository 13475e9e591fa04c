# The Windows command line under Wine, through winebus and hidraw: it lists the controller at
# its Windows device path, and a whole update leaves the same flash and the same log as the
# Linux program's update of the built-in controller.
# needs: build-win
start_wine
sample_image
start_controller --flash-out "$work/flash.bin"
# winebus reports a device a moment after the server starts it or the kernel adds it. A USB
# device's path names its interface (&mi_00) after the product id.
wine_lists_controller() { wine_flash list >"$work/list.out" 2>>"$work/wine.log"; }
wait_until 60 "halvex-flash.exe list to find the controller" wine_lists_controller
grep -q '^\\\\?\\hid#vid_'"$(printf '%04x' "$HALVEX_VID")"'&pid_3208[&#].*supported$' "$work/list.out" ||
  fail "list does not show the controller: $(cat "$work/list.out")"
update_like_virtual wine_flash
