#!/usr/bin/env bash
# Runs tests of a test program on an X server of their own that lacks the X-Resource extension, which
# tells the process behind each client; the session bus and accessibility bus stay the caller's.
#   without-x-resource.sh <test program> <gtest filter>
set -uo pipefail
program=$1
filter=$2
dir=$(mktemp -d "${TMPDIR:-/tmp}/gloamer-noxres.XXXXXX") || exit 2
Xvfb -displayfd 3 -screen 0 1512x982x24 -nolisten tcp -extension X-Resource 3>"$dir/display" 2>"$dir/xvfb.log" &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; rm -rf "$dir"' EXIT
for _ in $(seq 200); do [ -s "$dir/display" ] && break; sleep 0.05; done
[ -s "$dir/display" ] || { echo "FAIL: Xvfb did not start:"; cat "$dir/xvfb.log"; exit 1; }
export DISPLAY=":$(head -1 "$dir/display")"
if xdpyinfo -queryExtensions | grep -q 'X-Resource'; then
  echo "FAIL: the server on $DISPLAY still offers X-Resource"
  exit 1
fi
"$program" --gtest_filter="$filter" 2>&1 | tee "$dir/out"
rc=${PIPESTATUS[0]}
[ "$rc" = 0 ] || exit "$rc"
grep -q '^\[  PASSED  \] [1-9]' "$dir/out" || { echo "FAIL: no test ran for $filter"; exit 1; }
grep -q '^\[  SKIPPED \]' "$dir/out" && { echo "FAIL: $filter was skipped"; exit 1; }
exit 0
