# Controllers that misbehave give the same outcome and the same log through the kernel as the
# built-in virtual controller with the same scenario. The scenarios act by chunk 100 or block
# 2, so an update area of 223 chunks (two and a half blocks) shows them all, in a fraction of a
# 64 KiB update's time.
sample_image 0x2800
for scenario in late-probe lost-ack lost-acks late-answers stale-answers crc-mismatch; do
  start_controller --scenario "$scenario"
  status=0
  timeout 120 "$flash_tool" flash "$work/sample.dat" --log "$work/$scenario-1.txt" \
    >"$work/$scenario.out" 2>&1 || status=$?
  stop_controller
  virtual_status=0
  "$flash_tool" flash "$work/sample.dat" --device "virtual:$scenario" \
    --log "$work/$scenario-virtual-1.txt" >"$work/$scenario-virtual.out" 2>&1 || virtual_status=$?
  echo "$scenario: exit $status through the kernel, $virtual_status with --device virtual"
  [ "$status" = "$virtual_status" ] ||
    fail "$scenario: exit $status through the kernel, $virtual_status with --device virtual"
  cmp "$work/$scenario-1.txt" "$work/$scenario-virtual-1.txt" ||
    fail "$scenario: the log differs from the one with --device virtual"
done
