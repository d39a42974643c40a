#!/usr/bin/env bash
# bench/memory_show.sh [ROWS]
# The peak memory of `partfam show` (every value read, written as CSV) against that of
# `xmllint --noout` on the same large hex-nut family (ROWS rows, default 187790: about 50 MB),
# each the "Maximum resident set size" of /usr/bin/time -v, pinned to one core. Builds the tool
# Release in build-bench/ and writes the family into build-bench/large-nuts/.
set -euo pipefail

# shellcheck source-path=SCRIPTDIR/../scripts source=../scripts/lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../scripts/lib.sh"
cd "$root"

configure build-bench -DCMAKE_BUILD_TYPE=Release -DPARTFAM_BUILD_BENCH=ON -DPARTFAM_BUILD_TOOLS=ON
build_quietly build-bench --target partfam-cli
python3 bench/hex_nuts_large.py build-bench/large-nuts "${1:-187790}"
family=build-bench/large-nuts/family.xml

peak() {  # peak KB of a command
  /usr/bin/time -v taskset -c 0 "$@" 2>&1 >/dev/null | awk -F': ' '/Maximum resident set size/ {print $2}'
}
lint=$(peak xmllint --noout "$family")
show=$(peak build-bench/tools/partfam show "$family" --format csv)
echo "family: $(stat -c %s "$family") bytes"
echo "xmllint --noout: $lint KB"
echo "partfam show:    $show KB ($(awk -v a="$show" -v b="$lint" 'BEGIN {printf "%.2f", a / b}') x xmllint)"
