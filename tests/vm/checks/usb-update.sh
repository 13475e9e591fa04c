# The whole update of checks/update.sh with the controller on the USB bus: list finds it, the
# update succeeds at the bus's pace, the flash holds the image and the log is byte for byte the
# built-in virtual controller's.
use_usb_controller
. checks/update.sh
