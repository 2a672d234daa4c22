# Sourced by scripts/test and scripts/run: a private X display, session D-Bus and accessibility bus.
# start_virtual_session exports DISPLAY, DBUS_SESSION_BUS_ADDRESS and XDG_RUNTIME_DIR and registers
# cleanup on exit. Its scratch folder goes under $TMPDIR (else /tmp).

SESSION_PIDS=()
SESSION_DIR=""

stop_virtual_session() {
  local p
  for p in "${SESSION_PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${SESSION_PIDS[@]}"; do wait "$p" 2>/dev/null || true; done
  [ -n "$SESSION_DIR" ] && rm -rf "$SESSION_DIR"
  SESSION_PIDS=()
}

# session_failed <what> [log]: says which part of the session did not come up, with its log.
session_failed() {
  echo "start_virtual_session: $1" >&2
  if [ -n "${2:-}" ] && [ -s "$2" ]; then sed 's/^/  /' "$2" >&2; fi
  return 1
}

start_virtual_session() {
  SESSION_DIR=$(mktemp -d "${TMPDIR:-/tmp}/gloamer-session.XXXXXX") ||
    { session_failed "cannot make a scratch folder under ${TMPDIR:-/tmp}"; return 1; }
  chmod 700 "$SESSION_DIR"
  trap stop_virtual_session EXIT
  export XDG_RUNTIME_DIR="$SESSION_DIR"

  local dfile="$SESSION_DIR/display"
  Xvfb -displayfd 3 -screen 0 1512x982x24 -nolisten tcp 3>"$dfile" 2>"$SESSION_DIR/xvfb.log" &
  SESSION_PIDS+=($!)
  local i
  for i in $(seq 200); do [ -s "$dfile" ] && break; sleep 0.05; done
  [ -s "$dfile" ] || { session_failed "could not start Xvfb (is xvfb installed? scripts/deps):" "$SESSION_DIR/xvfb.log"; return 1; }
  export DISPLAY=":$(head -1 "$dfile")"
  xdpyinfo >/dev/null 2>&1 || { session_failed "Xvfb started but $DISPLAY does not answer"; return 1; }

  # The desktop settings of every service the bus starts stay in memory: the accessibility bus
  # launcher would otherwise record the switch below in the user's own dconf database.
  local addr="" pid=""
  { read -r addr; read -r pid; } < <(GSETTINGS_BACKEND=memory dbus-daemon --session --fork \
    --print-address=1 --print-pid=1 2>"$SESSION_DIR/dbus.log")
  [ -n "$addr" ] && [ -n "$pid" ] ||
    { session_failed "could not start a session D-Bus (dbus-daemon, package dbus):" "$SESSION_DIR/dbus.log"; return 1; }
  export DBUS_SESSION_BUS_ADDRESS="$addr"
  SESSION_PIDS+=("$pid")

  # The accessibility bus first: a Qt application that must also activate it registers late.
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
    >/dev/null 2>"$SESSION_DIR/a11y.log" &&
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
      string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null 2>>"$SESSION_DIR/a11y.log" ||
    { session_failed "could not start the accessibility bus (at-spi2-core):" "$SESSION_DIR/a11y.log"; return 1; }
  unset NO_AT_BRIDGE
}
