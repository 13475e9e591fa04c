#!/bin/bash
# check-limit.sh CHECK_FILE DEFAULT: the seconds a check may take. A check that needs longer
# than DEFAULT says so in a line of its own, "# limit: N s".
limit=$(sed -n 's/^# limit: \([0-9][0-9]*\) s$/\1/p' "$1" | head -n 1)
echo "${limit:-$2}"
