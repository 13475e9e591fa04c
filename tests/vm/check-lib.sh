# Sourced by run-check.sh before each check, in a bash of its own: the programs under test,
# a scratch folder, and shell functions. A check ends with status 0 when it passed; `fail` ends it
# with its reason as the last line of output. A failed check leaves its scratch folder in
# /halvex-vm/NAME/.
set -euo pipefail
# shellcheck source=/dev/null
. /halvex-vm/run.env
flash_tool=$HALVEX_BUILD/cli/halvex-flash
uhid_controller=$HALVEX_BUILD/tools/uhid_controller/halvex-uhid-controller
# The controller that start_controller starts: the uhid one unless use_usb_controller.
controller=$uhid_controller
udev_rule=$HALVEX_BUILD/res/70-halvex-update.rules
# The kernel names a HID device bus:vendor:product.serial, in upper-case hexadecimal.
kernel_vid=$(printf '%04X' "$HALVEX_VID")
work=$(mktemp -d /tmp/check.XXXXXX)
chmod 0755 "$work"
controller_pid=
installed_rules=()
exit_commands=()

failure=
fail() {
  failure=$*
  echo "$failure"
  exit 1
}

# The checks' functions say what went wrong on standard output, where run-check.sh finds it.
finish() {
  local status=$?
  stop_watching_udev
  [ -z "$controller_pid" ] || stop_controller
  if [ ${#installed_rules[@]} -gt 0 ]; then
    rm -f "${installed_rules[@]}"
    udevadm control --reload-rules
  fi
  # Last registered, first run: what a later step set up may stand on an earlier one.
  local index
  for ((index = ${#exit_commands[@]} - 1; index >= 0; index--)); do
    eval "${exit_commands[index]}"
  done
  # The reason comes last again, after whatever the clean-up printed.
  [ -z "$failure" ] || echo "$failure"
  if [ "$status" != 0 ]; then cp -r "$work" "/halvex-vm/$check_name"; fi
  rm -rf "$work"
}
check_name=$1
trap finish EXIT

# at_exit COMMAND: run when the check ends, to leave the guest as the next check expects it.
at_exit() {
  exit_commands+=("$1")
}

# wait_until SECONDS WHAT COMMAND...: polls COMMAND every 0.1 s.
wait_until() {
  local seconds=$1 what=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@"; do
    [ "$SECONDS" -lt "$deadline" ] || fail "gave up after $seconds s waiting for $what"
    sleep 0.1
  done
}

# The hidraw nodes of the controllers present, found through sysfs, not through the programs
# under test.
controller_nodes() {
  local class
  for class in /sys/class/hidraw/hidraw*; do
    [ -e "$class" ] || continue
    case "$(basename "$(readlink -f "$class/device")")" in
      "0003:$kernel_vid:3208."*) echo "/dev/$(basename "$class")" ;;
    esac
  done
}

controller_present() { [ -n "$(controller_nodes)" ]; }
controller_absent() { [ -z "$(controller_nodes)" ]; }

# use_usb_controller: the controller becomes the USB one (tests/vm/usb-controller.sh), on the
# guest's xHCI bus through usbredir, for a check and the checks it sources.
use_usb_controller() {
  controller=$HALVEX_REPO/tests/vm/usb-controller.sh
}

# watch_udev, then udev_handled NODE...: waits until udevd has run its rules for each hidraw
# node added since watch_udev, as the events it sends out afterwards tell. A settle alone may
# come before udevd has read the kernel's event, and a node without a rule that matches it
# leaves no other trace in udev's database.
udev_monitor=
watch_udev() {
  stdbuf -oL udevadm monitor --udev --subsystem-match=hidraw >"$work/udev-events" 2>&1 &
  udev_monitor=$!
  wait_until 10 "udevadm monitor to listen" grep -q '^UDEV - ' "$work/udev-events"
}
udev_handled() {
  local each
  for each in "$@"; do
    wait_until 10 "udev to handle $each" grep -q " add .*/hidraw/${each#/dev/} (hidraw)" \
      "$work/udev-events"
  done
  stop_watching_udev
}
stop_watching_udev() {
  [ -n "$udev_monitor" ] || return 0
  kill "$udev_monitor" 2>/dev/null || true
  wait "$udev_monitor" 2>/dev/null || true
  udev_monitor=
}

# start_controller [OPTION...]: the controller in the background, with its hidraw node in
# $node once udev has dealt with it.
start_controller() {
  watch_udev
  "$controller" "$@" >>"$work/controller.log" 2>&1 &
  controller_pid=$!
  wait_until 10 "the controller's hidraw node" controller_present
  node=$(controller_nodes)
  udev_handled "$node"
}

# Ends the controller as SIGTERM ends it, and waits until its node has gone.
stop_controller() {
  kill -TERM "$controller_pid" 2>/dev/null || true
  wait "$controller_pid" || fail "the controller ended with $?: $(tail -n 1 "$work/controller.log")"
  controller_pid=
  wait_until 10 "the controller's node to go" controller_absent
}

# sample_image [AREA]: an image with an update area of AREA bytes (64 KiB when not given)
# behind the controller's 0x2000 bytes of head room.
sample_image() {
  "$flash_tool" sample-image "$work/sample.dat" --size $((0x2000 + ${1:-0x10000})) >/dev/null
}

# check_flash FLASH IMAGE: the flash holds the image's update area and is erased behind it.
check_flash() {
  local flash=$1 image=$2 area_start=$((28 + 0x2000)) area
  area=$(($(stat -c %s "$image") - area_start))
  cmp -s -n "$area" "$flash" <(tail -c +$((area_start + 1)) "$image") ||
    fail "the controller's flash differs from the image's update area"
  [ -z "$(tail -c +$((area + 1)) "$flash" | tr -d '\377' | head -c 1)" ] ||
    fail "the controller's flash holds bytes behind the update area"
}

# virtual_log SCENARIO FILE: the log that the same update leaves with the built-in controller.
virtual_log() {
  "$flash_tool" flash "$work/sample.dat" --device "virtual:$1" --log "$2" >"$2.out" 2>&1 || true
}

# update_like_virtual FLASH_PROGRAM: a whole update of the sample image by that halvex-flash
# through the controller started with --flash-out $work/flash.bin, which it then removes: the
# flash must hold the image, and the log be the built-in controller's, byte for byte.
update_like_virtual() {
  "$1" flash "$work/sample.dat" --log "$work/1.txt" >"$work/flash.out" 2>&1 ||
    fail "the update failed with $?: $(tail -n 2 "$work/flash.out")"
  stop_controller
  check_flash "$work/flash.bin" "$work/sample.dat"
  virtual_log normal "$work/virtual-1.txt"
  cmp "$work/1.txt" "$work/virtual-1.txt" ||
    fail "the log differs from the one the update of --device virtual leaves"
}

# install_rule NAME < TEXT: a udev rule in /etc/udev/rules.d for this check alone.
install_rule() {
  cat >"/etc/udev/rules.d/$1"
  installed_rules+=("/etc/udev/rules.d/$1")
  udevadm control --reload-rules
}

# as_nobody COMMAND...: runs COMMAND as a user with no rights to the controller's node.
as_nobody() {
  setpriv --reuid=nobody --regid=nogroup --clear-groups --reset-env "$@"
}

# has_tag NODE TAG: udev has put TAG on NODE.
has_tag() {
  udevadm info --query=property "$1" | grep -q "^TAGS=.*:$2:"
}

# wine_prefix FOLDER: the rig's booted Wine prefix under a writable layer of the check's own
# at FOLDER. (An overlay cannot be an upper layer, and the guest's root is one: the layer gets
# a tmpfs.)
wine_prefix() {
  [ -d "$HALVEX_WINE_PREFIX" ] || fail "the rig booted no Wine prefix"
  local layers=$work/wine-layers
  mkdir -p "$layers" "$1"
  mount -t tmpfs wine-layers "$layers"
  mkdir "$layers/upper" "$layers/work"
  mount -t overlay -o "lowerdir=$HALVEX_WINE_PREFIX,upperdir=$layers/upper,workdir=$layers/work" \
    wine-prefix "$1"
  at_exit "remove_wine_prefix '$1' '$layers'"
}

# remove_wine_prefix FOLDER LAYERS: ends the Wine of that prefix and takes its layer away.
remove_wine_prefix() {
  WINEPREFIX=$1 wineserver -k 2>/dev/null || true  # it may have ended already
  WINEPREFIX=$1 wineserver -w
  umount "$1" "$2"
}

# start_wine: Wine on the rig's prefix, its server running and its services up, and
# $flash_exe, the Windows command line, copied out of the 9p share: run from there, the
# program crashed at once in Wine (executing its data section); copied, it runs. Wine's
# output goes to $work/wine.log: on the console it comes out garbled.
start_wine() {
  [ -f "$HALVEX_BUILD_WIN/cli/halvex-flash.exe" ] ||
    fail "no Windows build in $HALVEX_BUILD_WIN: scripts/test-windows.sh builds it"
  cp "$HALVEX_BUILD_WIN/cli/halvex-flash.exe" "$work/"
  flash_exe=$work/halvex-flash.exe
  export WINEPREFIX=$work/wine WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all
  unset DISPLAY
  wine_prefix "$WINEPREFIX"
  wineserver -p
  wine_program wineboot >>"$work/wine.log" 2>&1 || fail "wineboot failed with $?"
}

# wine_program PROGRAM ARGUMENT...: a Windows program under Wine, without address
# randomisation as the Windows tests run it (cmake/mingw-w64-x86_64.cmake says why).
wine_program() {
  setarch --addr-no-randomize wine "$@"
}

# wine_flash ARGUMENT...: halvex-flash.exe under Wine, once start_wine has run.
wine_flash() {
  wine_program "$flash_exe" "$@"
}
