#!/bin/bash
# Lays the unpacked udev package (folder $1) over the guest's root, starts systemd-udevd and
# lets it process the devices already present. Run in the guest only.
set -euo pipefail
package=$1
cp -a "$package/lib/udev/." /lib/udev/
cp -a "$package/etc/udev/." /etc/udev/
install -m 0755 "$package/bin/udevadm" /usr/bin/udevadm
ln -sf /usr/bin/udevadm /lib/systemd/systemd-udevd
/lib/systemd/systemd-udevd --daemon
udevadm trigger --action=add
udevadm settle --timeout=30
echo "udevd $(udevadm --version) started"
