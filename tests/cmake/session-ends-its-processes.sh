#!/usr/bin/env bash
# A virtual session ends every process it started, also those that detached from the script's process
# tree with their parent gone (the accessibility buses, a daemon a test left running).
#   session-ends-its-processes.sh <source folder>
set -uo pipefail
cd "$1" || exit 2
source scripts/lib/session.sh

fail() { echo "FAIL: $*" >&2; exit 1; }

start_virtual_session || fail "the session did not start"
mark=$GLOAMER_SESSION_MARK
# A daemon that forks twice and leaves its parent, as dbus-daemon --fork does.
( setsid sleep 600 </dev/null >/dev/null 2>&1 & echo $! >"$SESSION_DIR/detached.pid" )
detached=$(cat "$SESSION_DIR/detached.pid")
# Alive, not a zombie waiting for its reaper.
alive() { [ -r "/proc/$1/stat" ] && ! grep -q '^[0-9]* ([^)]*) Z' "/proc/$1/stat"; }
alive "$detached" || fail "the detached stand-in did not start"

marked() { grep -lzxsF "GLOAMER_SESSION_MARK=$mark" /proc/[0-9]*/environ | grep -v "^/proc/$$/" ; }
before=$(marked | wc -l)
[ "$before" -ge 2 ] || fail "expected the session's processes to carry its mark, found $before"

stop_virtual_session
trap - EXIT
alive "$detached" && { kill "$detached"; fail "the detached process outlived the session"; }
left=$(marked)
if [ -n "$left" ]; then
  for f in $left; do p=${f#/proc/}; p=${p%/environ}; echo "left: $p $(tr '\0' ' ' <"/proc/$p/cmdline" 2>/dev/null)" >&2; done
  fail "processes of the session outlived it"
fi
