#!/usr/bin/env bash
# Runs the browser test program given (with its arguments) as the session's ordinary browser user when
# the tests run as root and the session named one (scripts/lib/session.sh): a browser is not run as
# root, Chromium's sandbox refuses it, and a program reading a browser's fields runs as the browser's
# own user (each toolkit's direct link to its readers admits only its own user). The buses admit both.
# Anywhere else, and when that user cannot reach the build or the forms, the program runs as it is.
set -euo pipefail
program=$1
if [ "$(id -u)" = 0 ] && [ -n "${GLOAMER_BROWSER_USER:-}" ] && [ -d "${GLOAMER_BROWSER_RUNTIME_DIR:-}" ]; then
  as=(setpriv --reuid="$GLOAMER_BROWSER_USER" --regid="$GLOAMER_BROWSER_USER" --init-groups)
  forms="$(cd "$(dirname "$0")/../fixtures/forms" && pwd)"
  if "${as[@]}" test -x "$program" -a -r "$forms/serve.py" -a -r "$forms/form.html"; then
    home=$(mktemp -d "$GLOAMER_BROWSER_RUNTIME_DIR/home.XXXXXX")
    mkdir "$home/tmp"
    chown -R "$GLOAMER_BROWSER_USER:" "$home"
    exec "${as[@]}" env HOME="$home" TMPDIR="$home/tmp" XDG_RUNTIME_DIR="$GLOAMER_BROWSER_RUNTIME_DIR" "$@"
  fi
  echo "as-browser-user.sh: $GLOAMER_BROWSER_USER cannot reach $program or $forms; running as root" >&2
fi
exec "$@"
