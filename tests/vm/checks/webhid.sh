# The page in Chromium, through WebHID and hidraw: the managed policy WebHidAllowDevicesForUrls
# grants the served page the controller, as on a managed machine. The page's worker runs each
# update while another tab is in front, the page's tab hidden. A whole update leaves the
# image in the flash and the log of halvex-flash's update of the built-in controller (both in
# the fast pace); a controller that unplugs itself in the transfer gets halvex-flash's sentence
# for the same failure; a re-plugged controller brings the button back. Prints the update's
# time through WebHID and through halvex-flash on hidraw, in the same guest.
# Chromium takes minutes to start and load the page in the emulated machine, more on a busy host:
# limit: 900 s
# needs: build-web
site=$HALVEX_REPO/build-web/web/site
[ -f "$site/halvex-core.wasm" ] || fail "no page in $site: scripts/web.sh builds it"
command -v chromium >/dev/null || fail "no chromium: scripts/install-deps.sh --web-page"
# Chromium's DevTools port and the page's server are on the loopback interface.
ip link set lo up
# Each exchange is slow here: a small image for the whole update, and for unplug-transfer
# one just past chunk 200, where that controller leaves.
sample_image 0x800
"$flash_tool" sample-image "$work/unplug.dat" --size $((0x2000 + 0x2800)) >/dev/null
port=8765
python3 -m http.server "$port" --bind 127.0.0.1 --directory "$site" >"$work/server.log" 2>&1 &
at_exit "kill $!"
policy=/etc/chromium/policies/managed/halvex-webhid.json
mkdir -p "$(dirname "$policy")"
printf '{"WebHidAllowDevicesForUrls": [{"devices": [{"vendor_id": %d, "product_id": %d}], "urls": ["http://127.0.0.1:%d"]}]}\n' \
  "$HALVEX_VID" $((0x3208)) "$port" >"$policy"
at_exit "rm -f '$policy'"

# The steps go to the check's log as they come.
node --experimental-websocket "$HALVEX_REPO/tests/vm/webhid_page.js" \
  "http://127.0.0.1:$port/index.html" "$work/sample.dat" "$work/unplug.dat" "$uhid_controller" "$work" 300 \
  2>"$work/page.err" || fail "the page: $(tail -n 1 "$work/page.err")"
check_flash "$work/flash-1.bin" "$work/sample.dat"
virtual_log normal "$work/virtual-1.txt"
cmp "$work/page-1.txt" "$work/virtual-1.txt" ||
  fail "the page's log differs from the one halvex-flash leaves with --device virtual"

# What the page said, against what halvex-flash says, in English.
said() { python3 -c 'import json, sys; print(json.load(sys.stdin)[sys.argv[1]])' "$1" <"$work/page.json"; }
flash_said() {
  HALVEX_UI_LANGUAGE=1033 "$flash_tool" flash "$work/$2" --json \
    --device "virtual:$1" >"$work/$1.json" || true
  python3 "$HALVEX_REPO/tests/web/said_by_flash.py" "$work/$1.json" |
    python3 -c 'import json, sys; print(json.load(sys.stdin)["result"])'
}
[ "$(said result)" = "$(flash_said normal sample.dat)" ] ||
  fail "the page said '$(said result)' after the update, halvex-flash '$(flash_said normal sample.dat)'"
[ "$(said unplugged)" = "$(flash_said unplug-transfer unplug.dat)" ] ||
  fail "the page said '$(said unplugged)' for the unplug, halvex-flash '$(flash_said unplug-transfer unplug.dat)'"

# The same update by halvex-flash through hidraw, for the figures.
start_controller --flash-out "$work/flash.bin"
began=$EPOCHREALTIME
"$flash_tool" flash "$work/sample.dat" >"$work/flash.out" 2>&1 ||
  fail "halvex-flash failed with $?: $(tail -n 2 "$work/flash.out")"
ended=$EPOCHREALTIME
stop_controller
check_flash "$work/flash.bin" "$work/sample.dat"
awk -v bytes=$((0x800)) -v page="$(said seconds)" -v began="$began" -v ended="$ended" \
  'BEGIN { printf "figures: %d bytes took %.1f s through WebHID, %.1f s through hidraw\n",
           bytes, page, ended - began }'
