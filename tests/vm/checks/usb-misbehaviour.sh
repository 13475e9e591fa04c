# checks/misbehaviour.sh with the controller on the USB bus: late, lost, stale and garbled
# answers end with the same exit code and the same log as with --device virtual:SAME, with
# every answer a frame away.
use_usb_controller
. checks/misbehaviour.sh
