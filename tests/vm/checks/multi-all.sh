# flash --all: four controllers created through uhid at once are updated side by side through
# hidraw, each flash holds the image, and each controller's log, named after its node, is the
# log of a single update of the built-in virtual controller. The guest has one processor for
# the four controllers and the updater, so an answer may come after a read gave up on it; such
# a read (its time-out, 0x102, and the buffer it left) is the one thing a log may hold beyond
# the single update's.
sample_image 0x4000
pids=()
stop_all() {
  local pid
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" || true; done
  pids=()
}
at_exit stop_all
watch_udev
for index in 1 2 3 4; do
  "$uhid_controller" --flash-out "$work/flash-$index.bin" >>"$work/controller-$index.log" 2>&1 &
  pids+=($!)
done
four_present() { [ "$(controller_nodes | wc -l)" = 4 ]; }
wait_until 10 "four hidraw nodes" four_present
nodes=$(controller_nodes)
# shellcheck disable=SC2086
udev_handled $nodes

"$flash_tool" flash "$work/sample.dat" --all --log-dir "$work/logs" >"$work/flash.out" 2>&1 ||
  fail "flash --all ended with $?: $(tail -n 2 "$work/flash.out")"
grep -q "Summary: 4 of 4 controllers updated and verified; exit code 0" "$work/flash.out" ||
  fail "no summary of four updates: $(tail -n 1 "$work/flash.out")"
virtual_log normal "$work/virtual-1.txt"
# A log as text without the reads that timed out, each line with the buffer it left.
without_late_reads() {
  iconv -f UTF-16 -t UTF-8 "$1" | tr -d '\r' | awk '/^iResult102$/ { skip = 1; next }
    skip && /^readbuffer:/ { skip = 0; next } { skip = 0; print }'
}
without_late_reads "$work/virtual-1.txt" >"$work/virtual-1.kept"
for node in $nodes; do
  log="$work/logs/dev_$(basename "$node").txt"
  [ -f "$log" ] || fail "no log for $node: $(ls "$work/logs")"
  without_late_reads "$log" >"$log.kept"
  cmp -s "$log" "$work/virtual-1.txt" || cmp "$log.kept" "$work/virtual-1.kept" ||
    fail "the log of $node differs from the one the update of --device virtual leaves"
done
# A second run into the same folder keeps the first run's logs and writes its own beside them.
for node in $nodes; do
  cp "$work/logs/dev_$(basename "$node").txt" "$work/first-$(basename "$node")"
done
"$flash_tool" flash "$work/sample.dat" --all --log-dir "$work/logs" >"$work/flash-again.out" 2>&1 ||
  fail "flash --all again ended with $?: $(tail -n 2 "$work/flash-again.out")"
for node in $nodes; do
  name=dev_$(basename "$node")
  cmp -s "$work/logs/$name.txt" "$work/first-$(basename "$node")" || fail "$name.txt was replaced"
  [ -s "$work/logs/$name-2.txt" ] || fail "no $name-2.txt: $(ls "$work/logs")"
done
stop_all
wait_until 10 "the controllers' nodes to go" controller_absent
for index in 1 2 3 4; do check_flash "$work/flash-$index.bin" "$work/sample.dat"; done
