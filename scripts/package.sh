#!/usr/bin/env bash
# Builds the packages people install, into dist/:
#   halvex-update_VERSION_ARCH.deb         Debian package: both programs, the udev rule, the
#                                          menu entry, icon, metainfo, manual pages, bash
#                                          completion, README and licence
#   halvex-update-VERSION-windows-x64.zip  the Windows programs, a README in English and
#                                          Chinese, and the licences
#   halvex-update-web-VERSION.zip          the page's static files (docs/web.md), ready to
#                                          put on any web server; only when `web` is named
# VERSION is the one of project() in the top CMakeLists.txt. Each package comes from a
# clean build of its own (build-pkg/, build-pkg-win/), so nothing of an earlier build gets
# in. Needs what `scripts/install-deps.sh --windows` installs; installs nothing itself.
# scripts/test-packages.sh tests what this leaves in dist/.
# Usage: scripts/package.sh [--from-test-builds] [deb|zip|web]...   (deb and zip when none
# is named). --from-test-builds packages the deb from the Linux test build (build/, which
# scripts/test.sh configures with the deb's hardening flags, install prefix and manual pages,
# and this checks), the zip from the Windows test build (build-win/, scripts/test-windows.sh)
# and the page from build-web/ (scripts/web.sh), as scripts/test.sh does on its fresh clone to
# spare three builds.
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "${repo}"
dist="${repo}/dist"
jobs=2

from_test_builds=0
kinds=()
for arg in "$@"; do
  case "${arg}" in
    --from-test-builds) from_test_builds=1 ;;
    deb | zip | web) kinds+=("${arg}") ;;
    *) echo "usage: $0 [--from-test-builds] [deb|zip|web]..." >&2; exit 2 ;;
  esac
done
[ ${#kinds[@]} -eq 0 ] && kinds=(deb zip)

# test_build FOLDER SCRIPT: a test build to package, brought up to date.
test_build() {
  [ -f "${repo}/$1/CMakeCache.txt" ] ||
    { echo "package.sh: no build in $1/: $2 makes it" >&2; exit 1; }
  cmake --build "${repo}/$1" -j"${jobs}"
}

# The dates in the manual pages, the changelog and the metainfo are the last commit's, so
# the same sources make the same files.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
  SOURCE_DATE_EPOCH="$(git -C "${repo}" log -1 --format=%ct 2>/dev/null || date +%s)"
fi
export SOURCE_DATE_EPOCH

mkdir -p "${dist}"

# cache_value BUILD NAME: a variable of that build's CMake cache.
cache_value() { sed -n "s/^$2:[A-Z]*=//p" "$1/CMakeCache.txt"; }

build_deb() {
  local build="${repo}/build-pkg"
  for tool in scdoc dpkg-shlibdeps file; do
    command -v "${tool}" >/dev/null ||
      { echo "package.sh: ${tool} is missing: run scripts/install-deps.sh" >&2; exit 1; }
  done
  rm -f "${dist}"/halvex-update_*.deb
  if [ "${from_test_builds}" = 1 ]; then
    build="${repo}/build"
    test_build build scripts/test.sh
    local wanted
    wanted="$(. "${repo}/scripts/deb-build-flags.sh" && echo "${CXXFLAGS}|${LDFLAGS}")"
    [ "$(cache_value "${build}" CMAKE_CXX_FLAGS)|$(cache_value "${build}" CMAKE_EXE_LINKER_FLAGS)" \
      = "${wanted}" ] &&
      [ "$(cache_value "${build}" CMAKE_INSTALL_PREFIX)" = /usr ] &&
      [ "$(cache_value "${build}" HALVEX_MAN_PAGES)" = ON ] || {
      echo "package.sh: build/ lacks the deb's flags, /usr or the manual pages: scripts/test.sh configures it so" >&2
      exit 1
    }
    rm -rf "${build}/cpack"
  else
    rm -rf "${build}"
    (
      . "${repo}/scripts/deb-build-flags.sh"
      cmake -S "${repo}" -B "${build}" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_INSTALL_PREFIX=/usr -DHALVEX_BUILD_TESTS=OFF -DHALVEX_MAN_PAGES=ON
      cmake --build "${build}" -j"${jobs}"
    )
  fi
  # Without GTK the build leaves the desktop program out; the package must not.
  for program in app/gtk/halvex-update cli/halvex-flash; do
    [ -x "${build}/${program}" ] ||
      { echo "package.sh: the build made no ${program##*/}" >&2; exit 1; }
  done
  (cd "${build}" && cpack -B "${build}/cpack")
  mv "${build}"/cpack/halvex-update_*.deb "${dist}/"
}

build_zip() {
  local build="${repo}/build-pkg-win"
  command -v x86_64-w64-mingw32-g++-posix >/dev/null ||
    { echo "package.sh: mingw-w64 is missing: run scripts/install-deps.sh --windows" >&2; exit 1; }
  rm -f "${dist}"/halvex-update-*-windows-*.zip
  if [ "${from_test_builds}" = 1 ]; then
    build="${repo}/build-win"
    test_build build-win scripts/test-windows.sh
    rm -rf "${build}/cpack"
  else
    rm -rf "${build}"
    cmake -S "${repo}" -B "${build}" -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="${repo}/cmake/mingw-w64-x86_64.cmake" \
      -DCMAKE_BUILD_TYPE=RelWithDebInfo -DHALVEX_BUILD_TESTS=OFF
    cmake --build "${build}" -j"${jobs}"
  fi
  (cd "${build}" && cpack -B "${build}/cpack")
  mv "${build}"/cpack/halvex-update-*-windows-*.zip "${dist}/"
}

build_web() {
  local build="${repo}/build-pkg-web"
  command -v emcmake >/dev/null ||
    { echo "package.sh: Emscripten is missing: run scripts/install-deps.sh --web" >&2; exit 1; }
  rm -f "${dist}"/halvex-update-web-*.zip
  export NODE_PATH="${NODE_PATH:+${NODE_PATH}:}/usr/share/nodejs"
  if [ "${from_test_builds}" = 1 ]; then
    build="${repo}/build-web"
    test_build build-web scripts/web.sh
  else
    rm -rf "${build}"
    emcmake cmake -S "${repo}" -B "${build}" -G Ninja -DCMAKE_BUILD_TYPE=MinSizeRel
    cmake --build "${build}" -j"${jobs}"
  fi
  local version name
  version="$(cache_value "${build}" CMAKE_PROJECT_VERSION)"
  name="halvex-update-web-${version}"
  # One folder of the site's files, dated by the last commit like the other packages.
  rm -rf "${build}/zip"
  mkdir -p "${build}/zip/${name}"
  cp "${build}"/web/site/* "${build}/zip/${name}/"
  local mtime
  mtime="$(date -u -d "@${SOURCE_DATE_EPOCH}" '+%Y-%m-%d %H:%M:%S UTC')"
  (cd "${build}/zip" && cmake -E tar cf "${dist}/${name}.zip" --format=zip --mtime="${mtime}" \
    "${name}")
}

for kind in "${kinds[@]}"; do
  "build_${kind}"
done
echo
ls -l "${dist}"
