#!/usr/bin/env bash
# Tests the packages that scripts/package.sh left in dist/ as the people who install them
# get them:
#   deb: lintian (no error, no warning), the files it holds, an install with apt-get, then
#        from the installed files alone: the programs, the manual pages against the programs'
#        own --help, the menu entry, the metainfo, the bash completion, the udev rule, the
#        maintainer scripts with and without a udev daemon and in a chroot, and a flash into
#        the virtual controller by a user who is not root; then a removal and a purge that
#        leave nothing behind.
#   zip: its files and nothing else, stripped programs that need no DLL of the toolchain,
#        the README and licence, and the programs started under Wine.
#   web: the page's zip holds the site's files and nothing else, the page names only files
#        of its own, and the core unpacked from it runs a whole update into the virtual
#        controller in node (needs build/cli/halvex-flash for the image).
# The deb is installed on this machine and purged again: run as root (or with sudo), as CI
# does. Needs what `scripts/install-deps.sh --windows` installs.
# Usage: scripts/test-packages.sh [deb|zip|web]...   (deb and zip when none is named)
set -euo pipefail

repo="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "${repo}"
dist="${repo}/dist"
package=halvex-update

kinds=("$@")
[ ${#kinds[@]} -eq 0 ] && kinds=(deb zip)
for kind in "${kinds[@]}"; do
  case "${kind}" in
    deb | zip | web) ;;
    *) echo "usage: $0 [deb|zip|web]..." >&2; exit 2 ;;
  esac
done

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
export DEBIAN_FRONTEND=noninteractive

version="$(sed -n 's/^project(HalvexUpdate VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)"
if [ -z "${version}" ]; then
  echo "test-packages.sh: no version in the top CMakeLists.txt's project()" >&2
  exit 1
fi

work="$(mktemp -d /tmp/halvex-packages.XXXXXX)"
chmod 755 "${work}"
installed_here=0
xvfb_pid=""
cleanup() {
  if [ "${installed_here}" = 1 ]; then
    $sudo dpkg --purge "${package}" >/dev/null 2>&1 || true
  fi
  if [ -n "${WINEPREFIX:-}" ]; then wineserver -k >/dev/null 2>&1 || true; fi
  if [ -n "${xvfb_pid}" ]; then
    kill "${xvfb_pid}" 2>/dev/null || true
    wait "${xvfb_pid}" 2>/dev/null || true
  fi
  $sudo rm -rf "${work}"
}
trap cleanup EXIT

passed=0
failed=0
ok() { echo "ok: $1"; passed=$((passed + 1)); }
bad() { echo "FAILED: $1"; failed=$((failed + 1)); }
# check DESCRIPTION COMMAND...: one test, passed when the command succeeds.
check() {
  local what="$1"
  shift
  if "$@"; then ok "${what}"; else bad "${what}"; fi
}
# check_zip_holds ZIP FOLDER FILE...: the zip holds exactly these files, in FOLDER/.
check_zip_holds() {
  local zip="$1" folder="$2"
  shift 2
  local listed wanted
  listed="$(unzip -Z1 "${zip}" | grep -v '/$' | sort)"
  wanted="$(printf "${folder}/%s\n" "$@" | sort)"
  check "the zip holds exactly $* in ${folder}/" test "${listed}" = "${wanted}"
  [ "${listed}" = "${wanted}" ] || echo "   holds: ${listed//$'\n'/ }"
}

# Lines of $2 (text) that are not among the lines of $1 (text).
missing_lines() { grep -vxF -f <(printf '%s\n' "$1") <(printf '%s\n' "$2") || true; }

# ---------------------------------------------------------------------------------------------
# The Debian package

deb_file() { echo "${dist}/${package}_${version}_$(dpkg --print-architecture).deb"; }

test_deb_file() {
  local deb
  deb="$(deb_file)"
  if [ ! -f "${deb}" ]; then
    bad "dist/ holds ${deb##*/} (run scripts/package.sh)"
    return 1
  fi
  ok "dist/ holds ${deb##*/}"

  check "the package is named ${package}" \
    test "$(dpkg-deb -f "${deb}" Package)" = "${package}"
  check "its version is the project's, ${version}" \
    test "$(dpkg-deb -f "${deb}" Version)" = "${version}"
  local depends
  depends="$(dpkg-deb -f "${deb}" Depends)"
  echo "   Depends: ${depends}"
  check "its dependencies come from the programs' libraries" \
    bash -c '[[ $1 == *libc6* && $1 == *libgtk-3-0* && $1 == *libhidapi-hidraw0* &&
                $1 == *libudev1* ]]' - "${depends}"

  local contents
  contents="$(dpkg-deb -c "${deb}" | awk '{print $6}' | sed 's|^\./|/|')"
  local expected=(
    /usr/bin/halvex-flash
    /usr/bin/halvex-update
    /usr/lib/udev/rules.d/70-halvex-update.rules
    /usr/share/applications/halvex-update.desktop
    /usr/share/icons/hicolor/scalable/apps/halvex-update.svg
    /usr/share/metainfo/org.halvex.HalvexUpdate.metainfo.xml
    /usr/share/man/man1/halvex-flash.1.gz
    /usr/share/man/man1/halvex-update.1.gz
    /usr/share/bash-completion/completions/halvex-flash
    /usr/share/doc/halvex-update/README.md
    /usr/share/doc/halvex-update/copyright
    /usr/share/doc/halvex-update/changelog.gz
  )
  local absent
  absent="$(missing_lines "${contents}" "$(printf '%s\n' "${expected[@]}")")"
  check "it holds the programs, rule, entry, icon, metainfo, pages, completion and docs" \
    test -z "${absent}"
  [ -z "${absent}" ] || echo "   missing: ${absent//$'\n'/ }"

  mkdir -p "${work}/deb"
  dpkg-deb -x "${deb}" "${work}/deb"
  local program
  for program in halvex-flash halvex-update; do
    check "${program} is stripped of symbols and debugging information" \
      bash -c '! readelf -S "$1" | grep -qE "\.(symtab|debug_)"' - "${work}/deb/usr/bin/${program}"
  done

  # The copyright file is written from LICENSE: its licence text must be LICENSE's, word for
  # word, below the copyright line.
  local copyright="${work}/deb/usr/share/doc/${package}/copyright"
  check "the copyright file carries LICENSE's terms" \
    cmp -s <(sed -n '/^Permission is hereby granted/,$p' LICENSE) \
    <(sed -n '/^License: Expat$/,$p' "${copyright}" | sed -n '/^ Permission/,$p' |
      sed -e 's/^ \.$//' -e 's/^ //')
  check "the copyright file names LICENSE's copyright holder" \
    grep -qxF "Copyright: $(sed -n 's/^Copyright (c) //p' LICENSE)" "${copyright}"
}

test_lintian() {
  local output status=0
  output="$(lintian --fail-on error,warning --display-info "$(deb_file)" 2>&1)" || status=$?
  echo "${output}" | sed 's/^/   lintian: /'
  check "lintian finds no error and no warning" test "${status}" = 0
}

test_install() {
  if dpkg-query -W -f='${Status}' "${package}" 2>/dev/null | grep -q "ok installed"; then
    $sudo apt-get purge -y -qq "${package}" >/dev/null
  fi
  installed_here=1
  local status=0
  $sudo apt-get install -y -qq "$(deb_file)" >"${work}/apt-install.txt" 2>&1 || status=$?
  sed 's/^/   apt-get: /' "${work}/apt-install.txt" | tail -n 8
  check "apt-get installs the package" test "${status}" = 0
  check "dpkg counts it as installed" \
    bash -c '[ "$(dpkg-query -W -f="\${Status}" "$1")" = "install ok installed" ]' - "${package}"
  [ "${status}" = 0 ]
}

test_installed_programs() {
  check "halvex-flash is on the PATH from /usr/bin" \
    test "$(command -v halvex-flash)" = /usr/bin/halvex-flash
  local help
  help="$(halvex-flash --help)"
  check "halvex-flash --help shows its usage" grep -q '^Usage:' <<<"${help}"
  if grep -q -- '--version' <<<"${help}"; then
    check "halvex-flash --version names ${version}" \
      bash -c 'halvex-flash --version | grep -qF -- "$1"' - "${version}"
  fi
  check "halvex-update --help runs without a display" \
    bash -c 'env -u DISPLAY -u WAYLAND_DISPLAY halvex-update --help | grep -q "^Usage: halvex-update"'

  # A flash into the virtual controller by an ordinary user, from the installed program.
  local user=nobody as_user=()
  if [ "$(id -u)" -eq 0 ]; then as_user=(runuser -u "${user}" --); else user="$(id -un)"; fi
  mkdir -p "${work}/flash"
  chmod 777 "${work}/flash"
  local status=0
  (
    cd "${work}/flash"
    "${as_user[@]}" halvex-flash sample-image x.dat &&
      "${as_user[@]}" halvex-flash flash x.dat --device virtual --log 1.txt
  ) >"${work}/flash/output.txt" 2>&1 || status=$?
  sed 's/^/   halvex-flash: /' "${work}/flash/output.txt" | tail -n 3
  check "user ${user} flashes a sample image into the virtual controller" test "${status}" = 0
  check "that update left its log" test -s "${work}/flash/1.txt"
}

# The words a manual page is to hold, taken from the program's own --help, so that a new
# option, scenario or exit code that the page does not describe fails here.
# Wide, and without hyphenation, so that no name is split across lines.
man_text() { MANWIDTH=100 MANROFFOPT=-rHY=0 man -E UTF-8 -P cat "$1" 2>/dev/null; }
help_options() { grep -oE -- '--[a-z][a-z-]+' | sort -u; }
page_lacks() {
  local page_text="$1" word
  while IFS= read -r word; do
    [ -n "${word}" ] || continue
    grep -qF -- "${word}" <<<"${page_text}" || echo "${word}"
  done
}

test_manual_pages() {
  local page
  for page in halvex-flash halvex-update; do
    check "man -w ${page} finds the installed page" \
      test "$(man -w "${page}" 2>/dev/null)" = "/usr/share/man/man1/${page}.1.gz"
    check "man renders ${page}(1) without a warning" \
      bash -c 'out="$(MANWIDTH=80 man --warnings -E UTF-8 -P cat "$1" 2>&1 >/dev/null)"; [ -z "$out" ]' \
      - "${page}"
  done

  local help page_text lacking
  help="$(halvex-flash --help)"
  page_text="$(man_text halvex-flash)"
  lacking="$(help_options <<<"${help}" | page_lacks "${page_text}")"
  check "halvex-flash(1) describes every option of halvex-flash --help" test -z "${lacking}"
  [ -z "${lacking}" ] || echo "   not in the page: ${lacking//$'\n'/ }"
  lacking="$(sed -n '/^Virtual scenarios/,/^$/s/^  \([a-z0-9-]*\)  .*/\1/p' <<<"${help}" |
    page_lacks "${page_text}")"
  check "halvex-flash(1) describes every virtual scenario" test -z "${lacking}"
  [ -z "${lacking}" ] || echo "   not in the page: ${lacking//$'\n'/ }"
  local codes page_codes
  codes="$(sed -n '/^Exit codes:/,$s/^  \([0-9][0-9]*\)  .*/\1/p' <<<"${help}")"
  page_codes="$(sed -n '/^EXIT STATUS/,/^[A-Z]/s/^ *\([0-9][0-9]*\)$/\1/p' <<<"${page_text}")"
  check "halvex-flash(1) lists exactly the exit codes of --help" \
    test "$(sort <<<"${codes}")" = "$(sort <<<"${page_codes}")"
  [ "$(sort <<<"${codes}")" = "$(sort <<<"${page_codes}")" ] ||
    echo "   --help: ${codes//$'\n'/ }; page: ${page_codes//$'\n'/ }"

  help="$(halvex-update --help)"
  page_text="$(man_text halvex-update)"
  lacking="$( (help_options <<<"${help}"; grep -oE 'HALVEX_[A-Z_]+' <<<"${help}" | sort -u) |
    page_lacks "${page_text}")"
  check "halvex-update(1) describes every option and variable of its --help" test -z "${lacking}"
  [ -z "${lacking}" ] || echo "   not in the page: ${lacking//$'\n'/ }"
}

test_desktop_files() {
  local entry=/usr/share/applications/halvex-update.desktop
  local metainfo=/usr/share/metainfo/org.halvex.HalvexUpdate.metainfo.xml
  check "desktop-file-validate accepts the menu entry" desktop-file-validate "${entry}"
  check "the entry starts an installed program" \
    test -x "$(command -v "$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "${entry}")")"
  check "the entry's icon is in the hicolor theme" \
    test -s "/usr/share/icons/hicolor/scalable/apps/$(sed -n 's/^Icon=//p' "${entry}").svg"
  local output status=0
  output="$(appstreamcli validate --no-net "${metainfo}" 2>&1)" || status=$?
  echo "${output}" | sed 's/^/   appstreamcli: /'
  check "appstreamcli validate accepts the metainfo" test "${status}" = 0
  check "the metainfo launches the installed menu entry" \
    test -f "/usr/share/applications/$(sed -n 's|.*<launchable type="desktop-id">\(.*\)</launchable>.*|\1|p' "${metainfo}")"
  check "the metainfo's release is ${version}" \
    grep -qF "<release version=\"${version}\"" "${metainfo}"

  # The software centre offers the program for the device that the udev rule opens.
  local rule=/usr/lib/udev/rules.d/70-halvex-update.rules rule_vid modalias_vid
  rule_vid="$(grep -v '^#' "${rule}" | grep -oiE '(idVendor}=="|0003:)[0-9a-f]{4}' |
    grep -oiE '[0-9a-f]{4}$' | head -n 1)"
  modalias_vid="$(sed -n 's|.*<modalias>usb:v\([0-9A-F]\{4\}\)p3208d\*</modalias>.*|\1|p' "${metainfo}")"
  check "the metainfo's modalias names the udev rule's vendor id (${rule_vid})" \
    test -n "${rule_vid}" -a "${rule_vid^^}" = "${modalias_vid}"
  check "the udev rule grants the seat's user access to product 3208" \
    grep -qE '3208.*TAG\+="uaccess"' "${rule}"
}

# Completes the words of $1 as bash would when Tab is pressed at its end, from the installed
# completion alone; prints the candidates, one a line.
complete_line() {
  (cd "$2" && bash --norc --noprofile -c '
    source /usr/share/bash-completion/completions/halvex-flash
    COMP_LINE="$1"
    COMP_POINT=${#1}
    read -r -a COMP_WORDS <<<"$1"
    [[ $1 == *" " ]] && COMP_WORDS+=("")
    COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
    _halvex_flash halvex-flash "${COMP_WORDS[COMP_CWORD]}" ""
    printf "%s\n" "${COMPREPLY[@]}"' - "$1")
}

test_completion() {
  local folder="${work}/completion"
  mkdir -p "${folder}/images"
  touch "${folder}/new.dat" "${folder}/OLD.DAT" "${folder}/notes.txt"
  local got
  got="$(complete_line "halvex-flash " "${folder}" | sort | paste -sd' ')"
  check "completion offers the commands ('${got}')" \
    test "${got}" = "--help explain flash info list sample-image station"
  got="$(complete_line "halvex-flash flash new.dat --" "${folder}" | sort | paste -sd' ')"
  check "completion offers flash's options ('${got}')" \
    bash -c '[[ " $1 " == *" --device "* && " $1 " == *" --wait "* && " $1 " == *" --log "* &&
                " $1 " == *" --all "* && " $1 " == *" --log-dir "* &&
                " $1 " == *" --fast "* && " $1 " == *" --paced "* &&
                " $1 " == *" --record "* && " $1 " == *" --json "* &&
                " $1 " != *" --size "* ]]' - "${got}"
  got="$(complete_line "halvex-flash flash " "${folder}" | sort | paste -sd' ')"
  check "completion offers images and folders for flash ('${got}')" \
    test "${got}" = "OLD.DAT images new.dat"
  got="$(complete_line "halvex-flash flash new.dat --device virtual:unplug-t" "${folder}")"
  check "completion offers the virtual scenarios after 'virtual:' ('${got}')" \
    test "${got}" = "unplug-transfer"
  got="$(complete_line "halvex-flash list --device=vir" "${folder}" | sort | paste -sd' ')"
  check "completion offers devices after '--device=' ('${got:0:60}...')" \
    bash -c '[[ " $1 " == *" virtual "* && " $1 " == *" virtual:silent "* ]]' - "${got}"
}

# Runs a maintainer script of the installed package in namespaces of its own: its own process
# 1 (so the script can tell a chroot from the system, as on a machine whose init is in the
# same root), and its own mounts, where /run is empty or holds a udev control socket. udevadm
# is a stand-in that writes down how it was called. Prints those calls, then the script's
# exit code, so that a script that never ran cannot pass for one that asked nothing.
run_maintainer_script() {
  local script="$1" argument="$2" udev="$3"
  local fake="${work}/fake-udevadm"
  mkdir -p "${fake}"
  printf '#!/bin/sh\necho "udevadm $*" >> "%s/calls"\n' "${fake}" >"${fake}/udevadm"
  chmod 755 "${fake}/udevadm"
  rm -f "${fake}/calls"
  $sudo unshare --mount --propagation private --pid --fork --mount-proc sh -c '
    mount -t tmpfs run /run || exit 99
    if [ "$3" = udev ]; then
      mkdir /run/udev
      python3 -c "import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])" \
        /run/udev/control || exit 99
    fi
    PATH="$4:$PATH" sh "$1" "$2"
    status=$?
    cat "$4/calls" 2>/dev/null
    echo "exit ${status}"' - "${script}" "${argument}" "${udev}" "${fake}"
}

# The same in a chroot that has a udev socket of its own: the udev daemon that would answer
# there is the host's, whose devices are not the chroot's.
run_in_chroot() {
  local script="$1"
  local root="${work}/chroot"
  mkdir -p "${root}"
  $sudo unshare --mount --propagation private --pid --fork --mount-proc sh -c '
    set -e
    root="$1"
    mount -t tmpfs chroot "${root}"
    mkdir -p "${root}/usr" "${root}/proc" "${root}/dev" "${root}/run/udev" "${root}/fake" \
      "${root}/tmp"
    for link in bin sbin lib lib64; do
      if [ -L "/${link}" ]; then ln -s "usr/${link}" "${root}/${link}"; fi
    done
    mount --bind /usr "${root}/usr"
    mount -t proc proc "${root}/proc"
    touch "${root}/dev/null"
    mount --bind /dev/null "${root}/dev/null"
    python3 -c "import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])" \
      "${root}/run/udev/control"
    printf "#!/bin/sh\necho \"udevadm \$*\" >> /tmp/calls\n" > "${root}/fake/udevadm"
    chmod 755 "${root}/fake/udevadm"
    cp "$2" "${root}/tmp/script"
    chroot "${root}" /usr/bin/env PATH=/fake:/usr/bin:/usr/sbin sh -c "
      sh /tmp/script configure
      status=\$?
      cat /tmp/calls 2>/dev/null
      echo exit \${status}"' - "${root}" "${script}"
}

test_maintainer_scripts() {
  local postinst="/var/lib/dpkg/info/${package}.postinst"
  local postrm="/var/lib/dpkg/info/${package}.postrm"
  local reload="udevadm control --reload-rules"
  local trigger="udevadm trigger --subsystem-match=hidraw --action=change"
  local calls
  calls="$(run_maintainer_script "${postinst}" configure none)"
  check "postinst asks nothing of udev where no udev daemon runs" test "${calls}" = "exit 0"
  calls="$(run_maintainer_script "${postinst}" configure udev)"
  check "postinst reloads the rules and re-applies them to hidraw where udev runs" \
    test "${calls}" = "${reload}"$'\n'"${trigger}"$'\n'"exit 0"
  [ "${calls}" = "${reload}"$'\n'"${trigger}"$'\n'"exit 0" ] || echo "   ${calls//$'\n'/; }"
  calls="$(run_in_chroot "${postinst}")"
  check "postinst asks nothing of the host's udev from a chroot" test "${calls}" = "exit 0"
  [ "${calls}" = "exit 0" ] || echo "   ${calls//$'\n'/; }"
  calls="$(run_maintainer_script "${postrm}" remove udev)"
  check "postrm reloads the rules after a removal where udev runs" \
    test "${calls}" = "${reload}"$'\n'"${trigger}"$'\n'"exit 0"
  calls="$(run_maintainer_script "${postrm}" remove none)"
  check "postrm asks nothing of udev where no udev daemon runs" test "${calls}" = "exit 0"
  calls="$(run_maintainer_script "${postrm}" purge udev)"
  check "postrm asks nothing of udev on a purge, when the rule is long gone" \
    test "${calls}" = "exit 0"
}

# What of the package's files is still there: files and links, and folders that no other
# package owns.
leftovers() {
  local path
  while IFS= read -r path; do
    [ -e "${path}" ] || [ -L "${path}" ] || continue
    if [ -d "${path}" ] && [ ! -L "${path}" ] &&
      dpkg-query -S "${path}" 2>/dev/null | grep -qv "^${package}:"; then
      continue
    fi
    echo "${path}"
  done <"$1"
}

test_removal() {
  local files="${work}/files.txt"
  dpkg-query -L "${package}" | grep -v '^/\.$' >"${files}"
  local status=0
  $sudo apt-get remove -y -qq "${package}" >/dev/null 2>&1 || status=$?
  check "apt-get removes the package" test "${status}" = 0
  check "the programs are gone" test ! -e /usr/bin/halvex-flash -a ! -e /usr/bin/halvex-update
  check "the udev rule is gone" test ! -e /usr/lib/udev/rules.d/70-halvex-update.rules
  status=0
  $sudo apt-get purge -y -qq "${package}" >/dev/null 2>&1 || status=$?
  check "apt-get purges it" test "${status}" = 0
  check "dpkg knows it no more" \
    bash -c '! dpkg-query -W -f="\${Status}" "$1" 2>/dev/null | grep -q "installed\|config-files"' \
    - "${package}"
  local left
  left="$(leftovers "${files}")"
  check "nothing of it is left on disk" test -z "${left}"
  [ -z "${left}" ] || echo "   left: ${left//$'\n'/ }"
  check "dpkg keeps no script or list of it" \
    bash -c '! ls /var/lib/dpkg/info/"$1".* >/dev/null 2>&1' - "${package}"
  installed_here=0
}

test_deb() {
  echo "== the Debian package"
  test_deb_file || return 0
  test_lintian
  if test_install; then
    test_installed_programs
    test_manual_pages
    test_desktop_files
    test_completion
    test_maintainer_scripts
    test_removal
  fi
}

# ---------------------------------------------------------------------------------------------
# The Windows zip

zip_name="${package}-${version}-windows-x64"

# Starts the program under Wine on a private X display, waits for its message box, closes it
# with Enter and prints the program's exit code.
wine_message_box_exit() {
  local program="$1"
  shift
  local log="${work}/wine-$RANDOM.txt"
  (cd "$(dirname "${program}")" && exec wine "${program}" "$@") >"${log}" 2>&1 &
  local pid=$! window
  window="$(timeout 60 xdotool search --sync --onlyvisible --name '^Halvex Update' 2>/dev/null |
    head -n 1)" || true
  if [ -z "${window}" ]; then
    kill "${pid}" 2>/dev/null || true
    wait "${pid}" 2>/dev/null || true
    echo "no window"
    return
  fi
  xdotool windowfocus --sync "${window}" key Return
  local status=0 waited=0
  while kill -0 "${pid}" 2>/dev/null && [ "${waited}" -lt 60 ]; do
    sleep 1
    waited=$((waited + 1))
  done
  if kill -0 "${pid}" 2>/dev/null; then
    kill "${pid}" 2>/dev/null || true
    echo "still running"
    return
  fi
  wait "${pid}" || status=$?
  echo "${status}"
}

test_zip_under_wine() {
  local folder="$1"
  # A private X display, whose number Xvfb writes to a file once it is ready. It never
  # resets, which it would do, refusing connections meanwhile, each time its last client left.
  local announced="${work}/display"
  local display_fd
  exec {display_fd}>"${announced}"
  Xvfb -displayfd "${display_fd}" -screen 0 1024x768x24 -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb_pid=$!
  exec {display_fd}>&-
  local waited=0
  while [ ! -s "${announced}" ] && [ "${waited}" -lt 30 ]; do
    sleep 1
    waited=$((waited + 1))
  done
  if [ ! -s "${announced}" ]; then
    bad "Xvfb starts"
    return 0
  fi
  export DISPLAY=":$(head -n 1 "${announced}")"
  # A throw-away prefix, as in scripts/test-windows.sh.
  export WINEPREFIX="${work}/wine" WINEDLLOVERRIDES="mscoree,mshtml=" WINEDEBUG=-all
  mkdir -p "${WINEPREFIX}"
  wineserver -p
  wine wineboot >/dev/null 2>&1
  # Without a window manager Wine would wait for one at every close.
  wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /t REG_SZ /d N /f >/dev/null 2>&1

  local result
  result="$(wine_message_box_exit "${folder}/halvex-update.exe" --help)"
  check "halvex-update.exe --help shows its message box and exits with 0 (${result})" \
    test "${result}" = 0
  result="$(wine_message_box_exit "${folder}/halvex-update.exe" --no-such-option)"
  check "halvex-update.exe refuses an unknown option with exit code 2 (${result})" \
    test "${result}" = 2
  local output status=0
  output="$(cd "${folder}" && wine halvex-flash.exe --help 2>&1)" || status=$?
  check "halvex-flash.exe --help runs under Wine and shows its usage" \
    bash -c '[ "$1" = 0 ] && grep -q "^Usage:" <<<"$2"' - "${status}" "${output}"
  if grep -q -- '--version' <<<"${output}"; then
    check "halvex-flash.exe --version names ${version}" \
      bash -c 'cd "$1" && wine halvex-flash.exe --version 2>&1 | grep -qF -- "$2"' - \
      "${folder}" "${version}"
  fi
}

test_zip() {
  echo "== the Windows zip"
  local zip="${dist}/${zip_name}.zip"
  if [ ! -f "${zip}" ]; then
    bad "dist/ holds ${zip_name}.zip (run scripts/package.sh)"
    return 0
  fi
  ok "dist/ holds ${zip_name}.zip"

  # Every Windows build makes halvex-flash.exe beside the dialog.
  check_zip_holds "${zip}" "${zip_name}" halvex-update.exe halvex-flash.exe README.txt \
    LICENSE.txt THIRD-PARTY-NOTICES.txt

  unzip -q "${zip}" -d "${work}/zip"
  local folder="${work}/zip/${zip_name}" exe
  for exe in halvex-update.exe halvex-flash.exe; do
    [ -f "${folder}/${exe}" ] || continue
    check "${exe} is stripped of symbols and debugging information" \
      bash -c '! x86_64-w64-mingw32-objdump -h "$1" | grep -q "\.debug_" &&
               x86_64-w64-mingw32-objdump -t "$1" | grep -q "no symbols"' - "${folder}/${exe}"
    check "${exe} needs no DLL of the toolchain" \
      bash -c '! x86_64-w64-mingw32-objdump -p "$1" | grep -iE "DLL Name: (libstdc|libgcc|libwinpthread)"' \
      - "${folder}/${exe}"
  done

  local readme="${folder}/README.txt"
  check "README.txt has Windows line ends" \
    bash -c '[ "$(grep -c $'"'"'\r$'"'"' "$1")" = "$(wc -l < "$1")" ]' - "${readme}"
  check "README.txt names version ${version}, in English and in Chinese" \
    bash -c 'grep -q "Halvex Update $2 for Windows" "$1" && grep -q "Halvex Update $2（Windows 版）" "$1"' \
    - "${readme}" "${version}"
  check "README.txt speaks of halvex-flash.exe, in English and in Chinese" \
    test "$(grep -c 'halvex-flash.exe --help' "${readme}" || true)" = 2
  check "LICENSE.txt is LICENSE" cmp -s <(tr -d '\r' <"${folder}/LICENSE.txt") LICENSE

  test_zip_under_wine "${folder}"
}

# ---------------------------------------------------------------------------------------------
# The page's zip

test_web() {
  local name="halvex-update-web-${version}"
  local zip="${dist}/${name}.zip"
  if [ ! -f "${zip}" ]; then
    bad "dist/ holds ${name}.zip (run scripts/package.sh web)"
    return 0
  fi
  ok "dist/ holds ${name}.zip"
  check_zip_holds "${zip}" "${name}" 70-halvex-update.rules halvex-core.js halvex-core.wasm \
    core_worker.js icon.svg index.html manifest.webmanifest page.css page.js service_worker.js

  unzip -q "${zip}" -d "${work}/web"
  local site="${work}/web/${name}"
  # Nothing fetched from elsewhere: every file the page names is one of its own.
  local named
  named="$(grep -oE '(src|href)="[^"]*"' "${site}/index.html" | sed 's/^[a-z]*="//; s/"$//')"
  check "index.html names only files in the zip (${named//$'\n'/ })" \
    bash -c 'for file in $2; do [ -f "$1/$file" ] || exit 1; done' - "${site}" "${named}"

  local flash="${repo}/build/cli/halvex-flash"
  if [ ! -x "${flash}" ]; then
    bad "the page's core runs an update (no ${flash} to make its image: build first)"
    return 0
  fi
  "${flash}" sample-image "${work}/web/image.dat" --size 0x3000 >/dev/null
  local result
  result="$(node --no-experimental-fetch tests/web/flash_in_node.js "${site}/halvex-core.js" \
    "${work}/web/image.dat" normal fast "${work}/web/1.txt" 2>&1)" || true
  # The first line is the update's end; the second, what the core opened on the way.
  check "the page's core from the zip updates the virtual controller: ${result}" \
    test "${result%%$'\n'*}" = '{"exitCode":0,"outcome":"completed"}'
}

for kind in "${kinds[@]}"; do
  "test_${kind}"
done
echo
echo "packages: ${passed} passed, ${failed} failed"
[ "${failed}" = 0 ]
