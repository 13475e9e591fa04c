#!/bin/bash
# The guest's program after switch_root: the host's / (read-only, under a tmpfs overlay) is
# the root. Mounts what a booted system has, starts udevd from the unpacked udev package,
# runs each check named in /halvex-vm/run.env with a time limit, writes one verdict line per
# check to /halvex-vm/results.txt and powers the machine off.
export PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
export HOME=/root LANG=C.UTF-8
results=/halvex-vm

mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
# What systemd would add to devtmpfs: bash's <(...) needs /dev/fd.
ln -s /proc/self/fd /dev/fd
ln -s /proc/self/fd/0 /dev/stdin
ln -s /proc/self/fd/1 /dev/stdout
ln -s /proc/self/fd/2 /dev/stderr
mkdir -p /dev/pts /dev/shm
mount -t devpts devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
mount -t tmpfs tmpfs /run
# No tmpfs over /tmp: the overlay already makes it writable, and the repository under test
# may itself live below /tmp on the host.

# Stages go to the kernel's log, so that the console shows when each began.
stage() { echo "halvex-vm: $*" >/dev/kmsg; }
stage "switched to the host's root"

# shellcheck source=/dev/null
. "$results/run.env"
cd "$HALVEX_REPO/tests/vm" || exit 1

power_off() {
  sync
  echo o >/proc/sysrq-trigger
  sleep 60
}

# udev from its package, never installed on the host: the overlay takes the copies.
if ! bash ./udev-start.sh "$HALVEX_UDEV" >"$results/udev.log" 2>&1; then
  echo "fail udev: $(tail -n 1 "$results/udev.log")" >"$results/results.txt"
  power_off
fi

stage "udevd started"

if [ "$HALVEX_SHELL" = 1 ]; then
  echo "halvex-vm: a shell in the guest; 'exit' powers off. The checks: bash run-check.sh NAME"
  setsid -c bash -l </dev/ttyS0 >/dev/ttyS0 2>&1
  power_off
fi

for check in $HALVEX_CHECKS; do
  stage "check $check"
  bash ./run-check.sh "$check" >>"$results/results.txt"
done
stage "checks done"
power_off
