#!/usr/bin/python3
# A stand-in for the session's accessibility bus launcher (org.a11y.Bus) that refuses to have its
# switch set from outside, as a locked-down session might. "enable" on standard input switches it on
# the way a desktop's own settings would, with the change notice. Prints "ready" once it owns the name.
import sys

from gi.repository import Gio, GLib

XML = """
<node>
  <interface name="org.a11y.Bus">
    <method name="GetAddress"><arg type="s" direction="out"/></method>
  </interface>
  <interface name="org.a11y.Status">
    <property name="IsEnabled" type="b" access="read"/>
    <property name="ScreenReaderEnabled" type="b" access="read"/>
  </interface>
</node>
"""
PATH = "/org/a11y/bus"
state = {"IsEnabled": False, "ScreenReaderEnabled": False}
node = Gio.DBusNodeInfo.new_for_xml(XML)
loop = GLib.MainLoop()
connection = None


def method_call(conn, sender, path, interface, method, params, invocation):
    invocation.return_value(GLib.Variant("(s)", ("unix:path=/nonexistent/at-spi-standin",)))


def get_property(conn, sender, path, interface, name):
    return GLib.Variant("b", state[name])


def on_bus(conn, name):
    global connection
    connection = conn
    for info in node.interfaces:
        conn.register_object(PATH, info, method_call, get_property, None)


def on_name(conn, name):
    print("ready", flush=True)


def on_input(channel, condition):
    line = sys.stdin.readline()
    if not line:
        loop.quit()
        return False
    if line.strip() == "enable":
        state["IsEnabled"] = True
        connection.emit_signal(None, PATH, "org.freedesktop.DBus.Properties", "PropertiesChanged",
                               GLib.Variant("(sa{sv}as)", ("org.a11y.Status", {"IsEnabled": GLib.Variant("b", True)}, [])))
        print("enabled", flush=True)
    return True


Gio.bus_own_name(Gio.BusType.SESSION, "org.a11y.Bus", Gio.BusNameOwnerFlags.NONE, on_bus, on_name, None)
GLib.io_add_watch(GLib.IOChannel.unix_new(sys.stdin.fileno()), GLib.PRIORITY_DEFAULT, GLib.IO_IN | GLib.IO_HUP,
                  on_input)
loop.run()
