#!/bin/sh
# Runs the test program given (with its arguments) on a session bus of its own that starts no service
# on request: bus.conf names no service folder. A stand-in that takes a desktop service's name there
# gets it, where on a shared bus the system's own service, started because some other program asked
# for it, may hold the name first and keep it for as long as the bus lives.
exec dbus-run-session --config-file="$(dirname "$0")/bus.conf" -- "$@"
