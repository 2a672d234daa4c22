# Sourced by scripts/test and scripts/run: a private X display, session D-Bus and accessibility bus.
# start_virtual_session exports DISPLAY, DBUS_SESSION_BUS_ADDRESS and XDG_RUNTIME_DIR and registers
# cleanup on exit. Its scratch folder goes under $TMPDIR (else /tmp).

SESSION_PIDS=()
SESSION_DIR=""
SESSION_FONTS_DIR=""
BROWSER_RUNTIME_DIR=""

# Run as root (as CI runs them), the tests drive the browsers as this ordinary user: a browser is not
# run as root, and Chromium's sandbox refuses it. That user then starts the accessibility bus, whose
# rules admit its owner and root, and the session bus admits it beside root.
BROWSER_USER=gloamer-browser

# ensure_browser_user: as root, makes the browsers' user when it is missing (a system user with no
# home and no login). Anyone else runs the browsers as themselves.
ensure_browser_user() {
  [ "$(id -u)" = 0 ] || return 0
  id "$BROWSER_USER" >/dev/null 2>&1 && return 0
  useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin \
    "$BROWSER_USER" ||
    echo "ensure_browser_user: could not add the user $BROWSER_USER; the browser tests run as root" >&2
}

# signal_marked_processes <signal>: signals every process whose environment carries the session's
# mark, and answers whether there was any.
signal_marked_processes() {
  [ -n "${GLOAMER_SESSION_MARK:-}" ] || return 1
  local environ pid found=1 marked=()
  # The list is read whole before anything is signalled, by a grep without the mark, which would
  # otherwise find itself.
  mapfile -t marked < <(env -u GLOAMER_SESSION_MARK grep -lzxsF "GLOAMER_SESSION_MARK=$GLOAMER_SESSION_MARK" \
    /proc/[0-9]*/environ)
  for environ in "${marked[@]}"; do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    { [ "$pid" = "$$" ] || [ "$pid" = "$BASHPID" ]; } && continue
    kill -"$1" "$pid" 2>/dev/null && found=0
  done
  return $found
}

stop_virtual_session() {
  local p i
  for p in "${SESSION_PIDS[@]}"; do kill "$p" 2>/dev/null || true; done
  for p in "${SESSION_PIDS[@]}"; do wait "$p" 2>/dev/null || true; done
  # What the session's programs started and left behind, their parent gone: daemons that detach (the
  # accessibility buses the launchers and desktop daemons start), and any test's leftovers. They would
  # hold the run's files and sockets after it ended.
  for i in $(seq 20); do signal_marked_processes TERM || break; sleep 0.1; done
  signal_marked_processes KILL || true
  unset GLOAMER_SESSION_MARK
  [ -n "$SESSION_DIR" ] && rm -rf "$SESSION_DIR"
  [ -n "$SESSION_FONTS_DIR" ] && rm -rf "$SESSION_FONTS_DIR"
  [ -n "$BROWSER_RUNTIME_DIR" ] && rm -rf "$BROWSER_RUNTIME_DIR"
  SESSION_PIDS=()
}

# session_failed <what> [log]: says which part of the session did not come up, with its log.
session_failed() {
  echo "start_virtual_session: $1" >&2
  if [ -n "${2:-}" ] && [ -s "$2" ]; then sed 's/^/  /' "$2" >&2; fi
  return 1
}

# The faces of fonts-dejavu-core (scripts/deps installs it).
SESSION_FONT_FILES=(DejaVuSans DejaVuSans-Bold DejaVuSansMono DejaVuSansMono-Bold DejaVuSerif DejaVuSerif-Bold)

# start_session_fonts: a Fontconfig configuration of the session's own, exported as FONTCONFIG_FILE:
# the DejaVu faces alone, as sans-serif, serif and monospace, rendered as Debian renders them. Text in
# the system's font, and characters the program's own fonts lack, are then drawn the same on every
# machine, whatever it prefers (Noto Sans, where KDE or many desktops installed it), and so are the
# sizes that follow from them. Readable by everyone: the browser user's programs read it too.
start_session_fonts() {
  SESSION_FONTS_DIR=$(mktemp -d "${TMPDIR:-/tmp}/gloamer-fonts.XXXXXX") ||
    { session_failed "cannot make a font folder under ${TMPDIR:-/tmp}"; return 1; }
  mkdir "$SESSION_FONTS_DIR/fonts" "$SESSION_FONTS_DIR/cache"
  local face file
  for face in "${SESSION_FONT_FILES[@]}"; do
    file=$(find /usr/share/fonts -name "$face.ttf" -print -quit 2>/dev/null)
    [ -n "$file" ] && cp "$file" "$SESSION_FONTS_DIR/fonts/" ||
      { session_failed "no $face.ttf under /usr/share/fonts (fonts-dejavu-core: scripts/deps)"; return 1; }
  done
  cat >"$SESSION_FONTS_DIR/fonts.conf" <<CONF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>$SESSION_FONTS_DIR/fonts</dir>
  <cachedir>$SESSION_FONTS_DIR/cache</cachedir>
  <cachedir prefix="xdg">fontconfig</cachedir>
  <match target="pattern">
    <edit name="antialias" mode="append"><bool>true</bool></edit>
    <edit name="hintstyle" mode="append"><const>hintslight</const></edit>
    <edit name="lcdfilter" mode="append"><const>lcddefault</const></edit>
  </match>
  <alias><family>Sans Serif</family><default><family>sans-serif</family></default></alias>
  <alias><family>Sans</family><default><family>sans-serif</family></default></alias>
  <alias><family>Serif</family><default><family>serif</family></default></alias>
  <alias><family>Monospace</family><default><family>monospace</family></default></alias>
  <alias><family>Mono</family><default><family>monospace</family></default></alias>
  <match target="pattern">
    <test qual="all" name="family" compare="not_eq"><string>sans-serif</string></test>
    <test qual="all" name="family" compare="not_eq"><string>serif</string></test>
    <test qual="all" name="family" compare="not_eq"><string>monospace</string></test>
    <edit name="family" mode="append_last"><string>sans-serif</string></edit>
  </match>
  <alias binding="same"><family>sans-serif</family><prefer><family>DejaVu Sans</family></prefer></alias>
  <alias binding="same"><family>serif</family><prefer><family>DejaVu Serif</family></prefer></alias>
  <alias binding="same"><family>monospace</family><prefer><family>DejaVu Sans Mono</family></prefer></alias>
  <match target="font">
    <test name="weight" compare="less_eq"><const>medium</const></test>
    <test target="pattern" name="weight" compare="more_eq"><const>bold</const></test>
    <edit name="embolden" mode="assign"><bool>true</bool></edit>
    <edit name="weight" mode="assign"><const>bold</const></edit>
  </match>
</fontconfig>
CONF
  export FONTCONFIG_FILE="$SESSION_FONTS_DIR/fonts.conf"
  if command -v fc-cache >/dev/null; then fc-cache "$SESSION_FONTS_DIR/fonts" >/dev/null 2>&1 || true; fi
  chmod -R a+rX "$SESSION_FONTS_DIR"
}

# start_virtual_session [--own-fonts]: with --own-fonts, the session's programs see only the fonts of
# start_session_fonts (scripts/test and scripts/bench; scripts/run keeps the machine's).
start_virtual_session() {
  SESSION_DIR=$(mktemp -d "${TMPDIR:-/tmp}/gloamer-session.XXXXXX") ||
    { session_failed "cannot make a scratch folder under ${TMPDIR:-/tmp}"; return 1; }
  chmod 700 "$SESSION_DIR"
  trap stop_virtual_session EXIT
  # Every process of the session inherits this mark, however it detaches, so that its end finds them.
  export GLOAMER_SESSION_MARK="${SESSION_DIR##*/}"
  export XDG_RUNTIME_DIR="$SESSION_DIR"
  if [ "${1:-}" = "--own-fonts" ]; then start_session_fonts || return 1; fi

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
  local browser_user=""
  if [ "$(id -u)" = 0 ] && id "$BROWSER_USER" >/dev/null 2>&1; then browser_user=$BROWSER_USER; fi
  local bus_config=(--session)
  if [ -n "$browser_user" ]; then
    cat >"$SESSION_DIR/session.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <include>/usr/share/dbus-1/session.conf</include>
  <policy context="default"><allow user="$browser_user"/></policy>
</busconfig>
CONF
    bus_config=(--config-file="$SESSION_DIR/session.conf")
  fi
  local addr="" pid=""
  { read -r addr; read -r pid; } < <(GSETTINGS_BACKEND=memory dbus-daemon "${bus_config[@]}" --fork \
    --print-address=1 --print-pid=1 2>"$SESSION_DIR/dbus.log")
  [ -n "$addr" ] && [ -n "$pid" ] ||
    { session_failed "could not start a session D-Bus (dbus-daemon, package dbus):" "$SESSION_DIR/dbus.log"; return 1; }
  export DBUS_SESSION_BUS_ADDRESS="$addr"
  SESSION_PIDS+=("$pid")

  if [ -n "$browser_user" ]; then
    BROWSER_RUNTIME_DIR=$(mktemp -d "${TMPDIR:-/tmp}/gloamer-browser.XXXXXX") &&
      chown "$browser_user:" "$BROWSER_RUNTIME_DIR" && chmod 700 "$BROWSER_RUNTIME_DIR" ||
      { session_failed "cannot make a runtime folder for $browser_user under ${TMPDIR:-/tmp}"; return 1; }
    setpriv --reuid="$browser_user" --regid="$browser_user" --init-groups \
      env HOME="$BROWSER_RUNTIME_DIR" XDG_RUNTIME_DIR="$BROWSER_RUNTIME_DIR" GSETTINGS_BACKEND=memory \
      /usr/libexec/at-spi-bus-launcher >"$SESSION_DIR/launcher.log" 2>&1 &
    SESSION_PIDS+=($!)
    local owned=""
    for i in $(seq 100); do
      dbus-send --session --print-reply --dest=org.freedesktop.DBus / org.freedesktop.DBus.GetNameOwner \
        string:org.a11y.Bus >/dev/null 2>&1 && { owned=1; break; }
      sleep 0.05
    done
    [ -n "$owned" ] ||
      { session_failed "the accessibility bus launcher did not start as $browser_user:" "$SESSION_DIR/launcher.log"; return 1; }
    export GLOAMER_BROWSER_USER="$browser_user" GLOAMER_BROWSER_RUNTIME_DIR="$BROWSER_RUNTIME_DIR"
  fi

  # The accessibility bus first: a Qt application that must also activate it registers late.
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
    >/dev/null 2>"$SESSION_DIR/a11y.log" &&
    dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
      string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null 2>>"$SESSION_DIR/a11y.log" ||
    { session_failed "could not start the accessibility bus (at-spi2-core):" "$SESSION_DIR/a11y.log"; return 1; }
  unset NO_AT_BRIDGE
}
