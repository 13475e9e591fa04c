# Sourced by run-check.sh before each check, in a bash of its own: the programs under test,
# a scratch folder, and helpers. A check ends with status 0 when it passed; `fail` ends it
# with its reason as the last line of output.
set -euo pipefail
# shellcheck source=/dev/null
. /halvex-vm/run.env
flash_tool=$HALVEX_BUILD/cli/halvex-flash
work=$(mktemp -d /tmp/check.XXXXXX)

fail() {
  echo "$*"
  exit 1
}
