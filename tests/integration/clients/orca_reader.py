#!/usr/bin/python3
# Orca, Debian's screen reader, for one test session: run with Debian's own python3 (it has pyatspi).
#   orca_reader.py FOLDER
# Starts Orca as /usr/bin/orca does, on the session's accessibility bus, with its settings in FOLDER and
# its speech going through a Speech Dispatcher of its own (socket and settings in FOLDER too) that plays
# into ALSA's null device: speech runs as for a user, paced by the synthesiser, and no sound card is
# needed. Every text Orca speaks is printed as "spoken: <text>" the moment it goes to the synthesiser.
#
# /usr/bin/orca itself is not run: it refuses to start while any other Orca of the same user runs (as
# other test sessions' do), and --replace would kill those.
import logging
import os
import signal
import subprocess
import sys
import time

FOLDER = os.path.abspath(sys.argv[1])
SOCKET = os.path.join(FOLDER, "speechd.sock")


def say(line):
    print(line, flush=True)


def dispatcher_config():
    config = os.path.join(FOLDER, "speech-dispatcher")
    os.makedirs(os.path.join(config, "modules"), exist_ok=True)
    with open(os.path.join(config, "speechd.conf"), "w") as conf:
        conf.write('LogLevel 1\n'
                   'AudioOutputMethod "alsa"\n'
                   'AudioALSADevice "null"\n'
                   'AddModule "espeak-ng" "sd_espeak-ng" "espeak-ng.conf"\n'
                   'DefaultModule espeak-ng\n')
    open(os.path.join(config, "modules", "espeak-ng.conf"), "w").close()
    return config


def start_dispatcher():
    # Ends with this process, however it ends: a speech server left behind would hold its socket.
    def die_with_parent():
        import ctypes
        ctypes.CDLL("libc.so.6").prctl(1, signal.SIGTERM)  # PR_SET_PDEATHSIG

    logs = os.path.join(FOLDER, "speech-dispatcher-logs")
    os.makedirs(logs, exist_ok=True)
    server = subprocess.Popen(
        ["speech-dispatcher", "--run-single", "--timeout", "0", "--log-level", "1", "--communication-method", "unix_socket",
         "--socket-path", SOCKET, "--config-dir", dispatcher_config(), "--log-dir", logs,
         "--pid-file", os.path.join(FOLDER, "speechd.pid")],
        stdin=subprocess.DEVNULL, stdout=sys.stderr, preexec_fn=die_with_parent)
    # The socket appears once the server listens (on a loaded machine, after half a minute); a server
    # that ends first has failed.
    deadline = time.monotonic() + 120
    while not os.path.exists(SOCKET):
        if server.poll() is not None or time.monotonic() > deadline:
            say("speech-dispatcher did not start")
            sys.exit(1)
        time.sleep(0.02)
    return server


def main():
    os.environ["SPEECHD_ADDRESS"] = "unix_socket:" + SOCKET
    server = start_dispatcher()

    sys.argv[0] = "orca"
    # Named as /usr/bin/orca's process is: the program tells a screen reader reading the clipboard
    # along with a paste from the paste's receiver by that name.
    import ctypes
    ctypes.CDLL("libc.so.6").prctl(15, b"orca", 0, 0, 0)  # PR_SET_NAME
    from orca import orca  # noqa: E402  (after the environment is set)

    class Spoken(logging.Handler):
        def emit(self, record):
            message = record.getMessage()
            prefix = "SPEECH OUTPUT: '"
            if message.startswith(prefix):
                message = message[len(prefix):]
                message = message[:message.rfind("'")] if "'" in message else message
            say("spoken: " + message)

    logging.getLogger("speech").addHandler(Spoken())
    manager = orca.getSettingsManager()
    manager.activate(os.path.join(FOLDER, "orca"), {"enableBraille": False})
    code = orca.main()
    server.terminate()
    return code


if __name__ == "__main__":
    sys.exit(main())
