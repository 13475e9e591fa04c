# Prints what updates cost on the USB bus, the controller polled every millisecond: the wall
# time of paced and fast updates of 64 KiB and 256 KiB beside their floors with a latency of
# L = 1 ms (docs/performance.md). Figures only: the check fails on a failed update, never on
# a time.
use_usb_controller
latency=1
echo "image    pace   wall time  floor (L = $latency ms)  wall / floor"
for kib in 64 256; do
  total=$((kib * 1024))
  chunks=$(((total + 45) / 46))
  blocks=$(((total + 4095) / 4096))
  sample_image "$total"
  for pace in paced fast; do
    if [ "$pace" = paced ]; then
      floor=$((16 + 5 * chunks + 20 * (blocks - 2) + 4 * latency + 2000))
    else
      floor=$((latency * (chunks + blocks + 3) + 2000))
    fi
    start_controller --flash-out "$work/flash.bin"
    started=$(date +%s%N)
    "$flash_tool" flash "$work/sample.dat" "--$pace" --log "$work/1.txt" >"$work/flash.out" 2>&1 ||
      fail "the $pace update of $kib KiB failed with $?: $(tail -n 1 "$work/flash.out")"
    wall=$((($(date +%s%N) - started) / 1000000))
    stop_controller
    check_flash "$work/flash.bin" "$work/sample.dat"
    printf '%3d KiB  %-5s  %6d ms  %6d ms            %d.%03d\n' "$kib" "$pace" "$wall" "$floor" \
      $((wall / floor)) $((wall * 1000 / floor % 1000))
  done
done
