# checks/wine.sh with the controller on the USB bus: the Windows command line under Wine finds
# it through winebus and updates it, with the Linux program's log.
# needs: build-win
use_usb_controller
. checks/wine.sh
