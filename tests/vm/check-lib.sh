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
  [ -z "$controller_pid" ] || stop_controller
  if [ ${#installed_rules[@]} -gt 0 ]; then
    rm -f "${installed_rules[@]}"
    udevadm control --reload-rules
  fi
  local command
  for command in "${exit_commands[@]}"; do eval "$command"; done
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

# start_controller [OPTION...]: the controller in the background, with its hidraw node in
# $node once udev has dealt with it.
start_controller() {
  "$controller" "$@" >>"$work/controller.log" 2>&1 &
  controller_pid=$!
  wait_until 10 "the controller's hidraw node" controller_present
  udevadm settle --timeout=10
  node=$(controller_nodes)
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
