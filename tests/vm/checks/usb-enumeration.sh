# The controller on the USB bus is enumerated by the real xHCI and usbcore path: a full-speed
# device, usbhid bound to its interface with both interrupt endpoints at 1 ms, and a hidraw
# node whose udev parent chain carries the USB vendor (what rules matching ATTRS{idVendor} see).
use_usb_controller
start_controller
vid=$(printf '%04x' "$HALVEX_VID")
usb_device=
for device in /sys/bus/usb/devices/*; do
  [ "$(cat "$device/idVendor" 2>/dev/null)" = "$vid" ] &&
    [ "$(cat "$device/idProduct")" = 3208 ] && usb_device=$device
done
[ -n "$usb_device" ] || fail "no USB device $vid:3208 in /sys/bus/usb/devices"
echo "USB device $(basename "$usb_device"), $node"
[ "$(cat "$usb_device/speed")" = 12 ] || fail "the device runs at $(cat "$usb_device/speed") Mb/s, not 12"
interface=$usb_device/$(basename "$usb_device"):1.0
[ "$(basename "$(readlink -f "$interface/driver")")" = usbhid ] ||
  fail "the interface is bound to $(readlink -f "$interface/driver"), not usbhid"
for endpoint in ep_81 ep_01; do
  [ "$(cat "$interface/$endpoint/type")" = Interrupt ] || fail "$endpoint is no interrupt endpoint"
  [ "$(cat "$interface/$endpoint/interval")" = 1ms ] ||
    fail "$endpoint is polled every $(cat "$interface/$endpoint/interval")"
  [ $((16#$(cat "$interface/$endpoint/wMaxPacketSize"))) = 64 ] ||
    fail "$endpoint takes $(cat "$interface/$endpoint/wMaxPacketSize") bytes, not 64"
done
case "$(readlink -f "/sys/class/hidraw/$(basename "$node")/device")" in
  "$(readlink -f "$interface")"/*) ;;
  *) fail "$node does not belong to the USB interface" ;;
esac
udevadm info --attribute-walk "$node" >"$work/attributes.txt"
grep -q "ATTRS{idVendor}==\"$vid\"" "$work/attributes.txt" ||
  fail "no ATTRS{idVendor}==\"$vid\" in the parent chain of $node"
