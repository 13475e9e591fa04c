#!/usr/bin/env bash
# Runs the checks of tests/vm/checks against the Linux build in build/ (and the Windows one in
# build-win/ under Wine) through a real kernel's HID stack: Debian 12's kernel boots under
# QEMU with this machine's / as its root (read-only, under a tmpfs overlay), the controller is
# played through /dev/uhid and found through hidraw and udev. Prints one line per check and
# "N passed, N failed"; exits with the failures' count.
#   bash scripts/test-vm.sh [CHECK...]     the named checks (tests/vm/checks/CHECK.sh), or all
#   bash scripts/test-vm.sh --group linux  the checks that need only the Linux build
#   bash scripts/test-vm.sh --group others the ones that also need the Windows build or the
#                                          page's (a line "# needs: build-win" or
#                                          "# needs: build-web" in the check says so)
#   bash scripts/test-vm.sh --shell        a shell in the guest on this terminal instead
# A group's verdicts and logs go to build-vm/results-GROUP/, and its console to
# build-vm/console-GROUP.log, so that the two groups' runs keep theirs apart.
# The kernel and udev packages are fetched once into build-vm/cache and never installed here.
set -euo pipefail
cd "$(dirname "$0")/.."
repo=$PWD
build=$repo/build
vm=$repo/build-vm
cache=$vm/cache
check_seconds=${HALVEX_VM_CHECK_SECONDS:-240}

usage() { echo "usage: $0 [--shell] [--group linux|others] [CHECK...]" >&2; exit 2; }
shell=0
group=
checks=()
while [ $# -gt 0 ]; do
  case "$1" in
    --shell) shell=1 ;;
    --group) [ $# -gt 1 ] || usage; group=$2; shift ;;
    -*) usage ;;
    *) checks+=("$1") ;;
  esac
  shift
done
case "$group" in
  "" | linux | others) ;;
  *) usage ;;
esac
[ -z "$group" ] || [ ${#checks[@]} -eq 0 ] || usage
if [ ${#checks[@]} -eq 0 ]; then
  for file in tests/vm/checks/*.sh; do
    needs_more=0
    grep -q '^# needs: build-' "$file" && needs_more=1
    case "$group:$needs_more" in
      linux:1 | others:0) ;;
      *) checks+=("$(basename "$file" .sh)") ;;
    esac
  done
fi
for check in "${checks[@]}"; do
  [ -f "tests/vm/checks/$check.sh" ] || { echo "no check named $check" >&2; exit 2; }
done

bash scripts/install-deps.sh --vm
[ -f "$build/CMakeCache.txt" ] || { echo "no Linux build in build/: build it first" >&2; exit 2; }
mkdir -p "$cache"

# The .deb of a package's candidate version, downloaded once. A cache older than the package
# lists gets the new version; lists older than the archive are renewed once.
fetch() {
  local name=$1 version deb
  version=$(apt-cache policy "$name" | awk '/Candidate:/ {print $2}')
  [ -n "$version" ] && [ "$version" != "(none)" ] || { echo "apt knows no $name" >&2; return 1; }
  deb=$cache/${name}_${version//:/%3a}_amd64.deb
  if [ ! -f "$deb" ]; then
    (cd "$cache" && apt-get download -q "$name=$version" >/dev/null 2>&1) ||
      { apt-get update -qq && (cd "$cache" && apt-get download -q "$name=$version" >/dev/null); }
  fi
  echo "$deb"
}

# A package unpacked once beside its .deb.
unpack() {
  local deb=$1 folder=${1%.deb}
  if [ ! -d "$folder" ]; then
    rm -rf "$folder.part"
    dpkg-deb -x "$deb" "$folder.part"
    mv "$folder.part" "$folder"
  fi
  echo "$folder"
}

# Debian 12's current kernel: the one its linux-image-amd64 stands for.
kernel_package=$(apt-cache depends linux-image-amd64 |
  awk '/Depends: linux-image-6\.1\..*-amd64/ && !found {print $2; found = 1}')
[ -n "$kernel_package" ] || { echo "no linux-image-6.1.*-amd64 behind linux-image-amd64" >&2; exit 2; }
kernel_deb=$(fetch "$kernel_package")
udev_deb=$(fetch udev)
kernel=$(unpack "$kernel_deb")
udev=$(unpack "$udev_deb")
release=${kernel_package#linux-image-}
vmlinuz=$kernel/boot/vmlinuz-$release

# The initramfs: busybox, the init program and the modules in their loading order.
initramfs=$vm/initramfs
rm -rf "$initramfs" && mkdir -p "$initramfs/bin" "$initramfs/modules"
for folder in dev proc sys; do mkdir -p "$initramfs/$folder"; done
cp /bin/busybox "$initramfs/bin/busybox"
cp tests/vm/init "$initramfs/init"
modules=(virtio_ring virtio virtio_pci_legacy_dev virtio_pci_modern_dev virtio_pci netfs fscache
         9pnet 9pnet_virtio 9p overlay hid hid-generic uhid)
# The USB level: an xHCI host controller with usbhid, and the virtio serial port that carries
# the USB controller's plug and unplug lines.
modules+=(usb-common usbcore xhci-hcd xhci-pci usbhid virtio_console)
for module in "${modules[@]}"; do
  file=$(find "$kernel/lib/modules/$release" -name "$module.ko" | head -n 1)
  [ -n "$file" ] || { echo "module $module is not in $kernel_package" >&2; exit 2; }
  cp "$file" "$initramfs/modules/"
  echo "$module" >>"$initramfs/modules.order"
done
(cd "$initramfs" && find . | busybox cpio -o -H newc 2>/dev/null) >"$vm/initramfs.cpio"

# The Wine checks' prefix, booted here once, where it takes seconds instead of a minute and
# 700 MB of the guest's memory; each check lays a layer of its own over it. Winebus reads
# hidraw only with SDL off, and reads that setting when it starts.
wine_prefix=$vm/wine-prefix
rm -rf "$wine_prefix"
if [[ " ${checks[*]} " == *wine* ]]; then
  (
    export WINEPREFIX=$wine_prefix WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all
    unset DISPLAY WAYLAND_DISPLAY
    mkdir -p "$wine_prefix"
    setarch --addr-no-randomize wine wineboot
    setarch --addr-no-randomize wine reg add 'HKLM\System\CurrentControlSet\Services\winebus' \
      /v "Enable SDL" /t REG_DWORD /d 0 /f
    # The server writes the registry out when it ends on its own, after the last program.
    wineserver -w
  ) >"$vm/wine-prefix.log" 2>&1 || { echo "cannot boot a Wine prefix: see $vm/wine-prefix.log" >&2; exit 2; }
fi

results=$vm/results${group:+-$group}
console=$vm/console${group:+-$group}.log
rm -rf "$results" && mkdir -p "$results"
vid=$(sed -n 's/^CONTROLLER_VID:STRING=//p' "$build/CMakeCache.txt")
cat >"$results/run.env" <<EOF
HALVEX_REPO=$repo
HALVEX_BUILD=$build
HALVEX_BUILD_WIN=$repo/build-win
HALVEX_UDEV=$udev
HALVEX_VID=$vid
HALVEX_CHECKS="${checks[*]}"
HALVEX_CHECK_SECONDS=$check_seconds
HALVEX_SHELL=$shell
HALVEX_WINE_PREFIX=$wine_prefix
EOF

qemu=(qemu-system-x86_64 -accel tcg -smp 1 -m 2048 -nodefaults -no-user-config -display none
      -no-reboot -kernel "$vmlinuz" -initrd "$vm/initramfs.cpio"
      -append "console=ttyS0 panic=-1 mitigations=off halvex_guest=$repo/tests/vm/guest.sh"
      -virtfs "local,path=/,mount_tag=host,security_model=none,readonly=on,multidevs=remap"
      -virtfs "local,path=$results,mount_tag=results,security_model=none,multidevs=remap")

# The USB controller (tools/usbredir_controller) runs here and listens before QEMU connects to
# it: unplugged until tests/vm/usb-controller.sh plugs it in through the port halvex.usb, and
# writing its flash after each unplug to the one file in the results share.
usb_controller=$build/tools/usbredir_controller/halvex-usbredir-controller
[ -x "$usb_controller" ] ||
  { echo "no $usb_controller: build with libusbredirparser-dev installed" >&2; exit 2; }
"$usb_controller" --socket "$vm/usb.sock" --control "$vm/usb-control.sock" \
  --flash-out "$results/usb-flash.bin" >"$vm/usb-controller.log" 2>&1 &
usb_controller_pid=$!
trap 'kill "$usb_controller_pid" 2>/dev/null || true' EXIT
until [ -S "$vm/usb.sock" ] && [ -S "$vm/usb-control.sock" ]; do
  kill -0 "$usb_controller_pid" 2>/dev/null ||
    { echo "the USB controller did not start; see $vm/usb-controller.log" >&2; exit 2; }
  sleep 0.1
done
qemu+=(-device qemu-xhci,id=hc -chardev "socket,id=usb,path=$vm/usb.sock"
       -device usb-redir,chardev=usb,id=usb0,bus=hc.0
       -device virtio-serial-pci -chardev "socket,id=usbctl,path=$vm/usb-control.sock"
       -device virtserialport,chardev=usbctl,name=halvex.usb)

if [ "$shell" = 1 ]; then
  timeout --foreground 4h "${qemu[@]}" -serial mon:stdio
  exit 0
fi

# Boot and udev take well under two minutes; each check has its own limit inside the guest.
limit=120
for check in "${checks[@]}"; do
  limit=$((limit + $(bash tests/vm/check-limit.sh "tests/vm/checks/$check.sh" "$check_seconds") + 10))
done
started=$SECONDS
status=0
timeout -k 10 "$limit" "${qemu[@]}" -serial "file:$console" </dev/null || status=$?
[ "$status" = 0 ] || echo "QEMU ended with $status after $((SECONDS - started)) s; see $console"

touch "$results/results.txt"
udev_failure=$(sed -n 's/^fail udev: //p' "$results/results.txt")
passed=0
failed=0
for check in "${checks[@]}"; do
  line=$(grep -E "^(pass|fail) $check( |:|\$)" "$results/results.txt" | head -n 1 || true)
  [ -n "$line" ] || line="fail $check: no verdict; see $results/ and $console"
  [ -z "$udev_failure" ] || line="fail $check: udevd did not start: $udev_failure"
  echo "$line"
  case "$line" in pass*) passed=$((passed + 1)) ;; *) failed=$((failed + 1)) ;; esac
done
echo "VM run: $((SECONDS - started)) s; logs in $results/"
echo "$passed passed, $failed failed"
exit "$failed"
