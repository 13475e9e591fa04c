# checks/permissions-uaccess.sh with the controller on the USB bus: the project's rule tags the
# node in its USB form too, and nothing else does.
use_usb_controller
. checks/permissions-uaccess.sh
