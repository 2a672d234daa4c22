# Sourced by scripts/test and scripts/run: a private X display, session D-Bus and accessibility bus.
# start_virtual_session exports DISPLAY, DBUS_SESSION_BUS_ADDRESS and XDG_RUNTIME_DIR and registers
# cleanup on exit.

SESSION_PIDS=()
SESSION_DIR=""

stop_virtual_session() {
  local p
  for p in "${SESSION_PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${SESSION_PIDS[@]}"; do wait "$p" 2>/dev/null || true; done
  [ -n "$SESSION_DIR" ] && rm -rf "$SESSION_DIR"
  SESSION_PIDS=()
}

start_virtual_session() {
  SESSION_DIR=$(mktemp -d /tmp/gloamer-session.XXXXXX)
  chmod 700 "$SESSION_DIR"
  trap stop_virtual_session EXIT
  export XDG_RUNTIME_DIR="$SESSION_DIR"

  local dfile="$SESSION_DIR/display"
  Xvfb -displayfd 3 -screen 0 1512x982x24 -nolisten tcp 3>"$dfile" 2>"$SESSION_DIR/xvfb.log" &
  SESSION_PIDS+=($!)
  local i
  for i in $(seq 200); do [ -s "$dfile" ] && break; sleep 0.05; done
  if [ ! -s "$dfile" ]; then
    echo "could not start Xvfb:" >&2; cat "$SESSION_DIR/xvfb.log" >&2; return 1
  fi
  export DISPLAY=":$(head -1 "$dfile")"
  xdpyinfo >/dev/null

  local addr pid
  { read -r addr; read -r pid; } < <(dbus-daemon --session --fork --print-address=1 --print-pid=1 2>/dev/null)
  export DBUS_SESSION_BUS_ADDRESS="$addr"
  SESSION_PIDS+=("$pid")

  # The accessibility bus first: a Qt application that must also activate it registers late.
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress >/dev/null
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null
  unset NO_AT_BRIDGE
}
