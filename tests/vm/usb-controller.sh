#!/bin/bash
# The USB controller for the checks, with halvex-uhid-controller's command line: has the
# halvex-usbredir-controller that scripts/test-vm.sh runs on the host plug the controller into
# the guest's xHCI bus, through the virtio serial port halvex.usb, runs until SIGTERM or SIGINT,
# then has it unplugged and leaves its flash in the --flash-out file.
#   usb-controller.sh [--scenario NAME] [--flash-out FILE]
set -euo pipefail
port=/dev/virtio-ports/halvex.usb
# The host program writes the flash here after every unplug; the guest names no path to it.
flash=/halvex-vm/usb-flash.bin
scenario=normal
flash_out=
while [ $# -gt 0 ]; do
  case "$1" in
    --scenario | --flash-out)
      [ $# -ge 2 ] || { echo "usb-controller.sh: $1 needs a value" >&2; exit 2; }
      if [ "$1" = --scenario ]; then scenario=$2; else flash_out=$2; fi
      shift 2 ;;
    *) echo "usage: usb-controller.sh [--scenario NAME] [--flash-out FILE]" >&2; exit 2 ;;
  esac
done

exec 3<>"$port"
# say LINE ANSWER: sends LINE and waits for the host program's ANSWER.
say() {
  local reply=
  echo "$1" >&3
  read -r -t 10 reply <&3 || { echo "usb-controller.sh: no answer to '$1'" >&2; exit 1; }
  [ "$reply" = "$2" ] || { echo "usb-controller.sh: '$1' got '$reply'" >&2; exit 1; }
}

waiting=
stop() {
  [ -z "$waiting" ] || kill "$waiting" 2>/dev/null || true
  say unplug unplugged
  [ -z "$flash_out" ] || cp "$flash" "$flash_out"
  exit 0
}
trap stop TERM INT
say "plug $scenario" plugged
sleep infinity &
waiting=$!
wait "$waiting" || true
