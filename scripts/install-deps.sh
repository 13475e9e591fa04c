#!/usr/bin/env bash
# Installs what building and testing Halvex Update needs on Debian 12. Run as root (or with
# sudo available). `--demo` installs only what building halvex-flash without its tests needs
# (scripts/demo.sh), and nothing else. `--windows` adds the cross toolchain and Wine for the Windows build, and
# the zh_CN and en_US locales for its end-to-end test. `--vm` adds QEMU and a static busybox
# for the VM rig (scripts/test-vm.sh), which fetches its kernel and udev itself. `--web` adds
# Emscripten for the page's WebAssembly build (scripts/web.sh); `--web-page` adds Chromium,
# in which `scripts/test-web.sh --page` drives the page.
set -euo pipefail

# halvex-flash: the compiler and build tools, the hidraw transport, the JSON writer.
demo_packages=(build-essential cmake ninja-build pkg-config libhidapi-dev libudev-dev
               nlohmann-json3-dev)
packages=(
  "${demo_packages[@]}"
  libgtest-dev libgmock-dev
  libgtk-3-dev
  libusbredirparser-dev  # the USB-level controller of the VM rig (tools/usbredir_controller)
  librsvg2-common  # draws the desktop program's SVG icon
  # the desktop program's end-to-end test under Xvfb, in both languages
  xvfb xdotool imagemagick x11-utils fonts-wqy-microhei locales python3
  # ... and its look at the window's accessibility tree through AT-SPI, on a bus of its own
  at-spi2-core python3-pyatspi dbus-daemon
  clang libclang-rt-14-dev  # the fuzz targets (libFuzzer comes with the runtime libraries)
  # the packages (scripts/package.sh): manual pages, the .deb's dependencies; and their test
  scdoc dpkg-dev file
  lintian desktop-file-utils appstream man-db unzip
)
windows_packages=(g++-mingw-w64-x86-64-posix wine wine64)
vm_packages=(qemu-system-x86 busybox-static)
# The core compiled to WebAssembly; its tools run on node, which they bring.
web_packages=(emscripten)
web_page_packages=(chromium)

want_demo=0
want_windows=0
want_vm=0
want_web=0
want_web_page=0
for arg in "$@"; do
  case "$arg" in
    --demo) want_demo=1 ;;
    --windows) want_windows=1 ;;
    --vm) want_vm=1 ;;
    --web) want_web=1 ;;
    --web-page) want_web_page=1 ;;
    *) echo "usage: $0 [--demo | [--windows] [--vm] [--web] [--web-page]]" >&2; exit 2 ;;
  esac
done
if [ "$want_demo" = 1 ]; then
  [ $# = 1 ] || { echo "$0: --demo goes alone" >&2; exit 2; }
  packages=("${demo_packages[@]}")
fi

# Prints the packages of the arguments that are not installed yet.
missing_of() {
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || echo "$p"
  done
}

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
updated=0
install() {
  [ "$updated" = 1 ] || { $sudo apt-get update -qq; updated=1; }
  $sudo apt-get install -y -qq "$@"
}

mapfile -t missing < <(missing_of "${packages[@]}")
[ ${#missing[@]} -eq 0 ] || install --no-install-recommends "${missing[@]}"
# QEMU recommends firmware, display and network extras that a serial-console guest never uses.
if [ "$want_vm" = 1 ]; then
  mapfile -t missing < <(missing_of "${vm_packages[@]}")
  [ ${#missing[@]} -eq 0 ] || install --no-install-recommends "${missing[@]}"
fi
# Emscripten recommends plotting libraries for its profiler, which the build never uses.
if [ "$want_web" = 1 ]; then
  mapfile -t missing < <(missing_of "${web_packages[@]}")
  [ ${#missing[@]} -eq 0 ] || install --no-install-recommends "${missing[@]}"
fi
if [ "$want_web_page" = 1 ]; then
  mapfile -t missing < <(missing_of "${web_page_packages[@]}")
  [ ${#missing[@]} -eq 0 ] || install --no-install-recommends "${missing[@]}"
  # The page's tests install axe-core from npm; a node from elsewhere brings its own npm.
  command -v npm >/dev/null || install --no-install-recommends npm
fi
# Wine runs windows under X with its own fonts and drivers, which it only recommends.
if [ "$want_windows" = 1 ]; then
  mapfile -t missing < <(missing_of "${windows_packages[@]}")
  [ ${#missing[@]} -eq 0 ] || install "${missing[@]}"
fi

# Wine takes the Windows UI language from the locale, and the Windows program's end-to-end
# test runs in both languages; Debian generates these locales only when asked.
if [ "$want_windows" = 1 ]; then
  generate=0
  for locale in zh_CN en_US; do
    locale -a | grep -qi "^${locale}\.utf-\?8$" && continue
    grep -qx "${locale}.UTF-8 UTF-8" /etc/locale.gen ||
      echo "${locale}.UTF-8 UTF-8" | $sudo tee -a /etc/locale.gen >/dev/null
    generate=1
  done
  if [ "$generate" = 1 ]; then $sudo locale-gen; fi
fi
