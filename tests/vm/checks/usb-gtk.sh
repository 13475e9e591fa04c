# checks/gtk.sh with the controller on the USB bus: the desktop program follows it being
# plugged in and pulled out, twice, from udev's events for a real USB device.
use_usb_controller
. checks/gtk.sh
