# checks/hotplug-unplug.sh with the controller on the USB bus: unplugged at chunk 200 (a
# usbredir device_disconnect), the update fails with exit code 3 within seconds, with the
# built-in controller's log up to the last acknowledged chunk.
use_usb_controller
. checks/hotplug-unplug.sh
