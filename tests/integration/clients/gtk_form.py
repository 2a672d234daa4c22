#!/usr/bin/python3
# A GTK form the field-reading integration tests drive; run with Debian's own python3 (it has gi).
#   gtk_form.py 3   GTK 3: mnemonic labels, placeholders, a stray label with no relation, a password
#   gtk_form.py 3 N GTK 3 as above with N more labelled entries below (benchmarks)
#   gtk_form.py 4   GTK 4: a GtkPasswordEntry and a "Password" entry with its visibility off
#   gtk_form.py 3 0 email   GTK 3 with the named field focused at the start instead of the first
#   gtk_form.py 4 2 extra1  GTK 4 with two more labelled entries below, the first of them focused
#   gtk_form.py 3 0 first pages   GTK 3 as above with fields the window keeps from view below: "street"
#                   on a notebook's page on show and "workcity" on the other page, "postcode" on the
#                   page on show of a stack in a scrolling box and "region" on the other, "apartment"
#                   in a closed revealer and "company" in a folded expander in that box, "country" in a
#                   hidden grid, "notes" in a folded expander, and "far" scrolled out of a scrolling box
# Prints "ready" once the first field has the focus and "field:<name>=<text>" after every change.
# A line "stall N" on its input makes it answer nothing for N ms, like a busy application; it says
# "stalling" first. A line "values" makes it print "value:<name>=<text>" for every watched field, in
# the order they were made, then "values end".
import sys
import time

import gi

VERSION = sys.argv[1] if len(sys.argv) > 1 else "3"
EXTRA = int(sys.argv[2]) if len(sys.argv) > 2 else 0
FOCUS = sys.argv[3] if len(sys.argv) > 3 else None
LAYOUT = sys.argv[4] if len(sys.argv) > 4 else None
ENTRIES = {}
# Done once the window has been laid out and holds the focus, before it says it is ready.
LAID_OUT = []
gi.require_version("Gtk", VERSION + ".0")
from gi.repository import GLib, Gtk  # noqa: E402


def say(line):
    print(line, flush=True)


def watch(entry, name):
    entry.connect("changed", lambda e: say("field:%s=%s" % (name, e.get_text())))
    ENTRIES[name] = entry
    return entry


def gtk3():
    window = Gtk.Window(title="GTK form")
    grid = Gtk.Grid(column_spacing=8, row_spacing=6)
    window.add(grid)
    first = None
    rows = [("_First name:", "first", None), ("_Email:", "email", "name@example.org")]
    for row, (label_text, name, placeholder) in enumerate(rows):
        label = Gtk.Label.new_with_mnemonic(label_text)
        entry = watch(Gtk.Entry(), name)
        if placeholder:
            entry.set_placeholder_text(placeholder)
        label.set_mnemonic_widget(entry)
        grid.attach(label, 0, row, 1, 1)
        grid.attach(entry, 1, row, 1, 1)
        first = first or entry
    # A label that names the next field only by standing before it.
    box = Gtk.Box(spacing=6)
    box.pack_start(Gtk.Label(label="City:"), False, False, 0)
    box.pack_start(watch(Gtk.Entry(), "city"), True, True, 0)
    grid.attach(box, 0, 2, 2, 1)
    password = watch(Gtk.Entry(), "password")
    password.set_visibility(False)
    password_label = Gtk.Label.new_with_mnemonic("_Password:")
    password_label.set_mnemonic_widget(password)
    grid.attach(password_label, 0, 3, 1, 1)
    grid.attach(password, 1, 3, 1, 1)
    search = watch(Gtk.Entry(), "search")
    search.set_placeholder_text("Search\u2026")
    grid.attach(search, 1, 4, 1, 1)
    for extra in range(EXTRA):
        label = Gtk.Label.new_with_mnemonic("Extra _%d:" % (extra + 1))
        entry = watch(Gtk.Entry(), "extra%d" % (extra + 1))
        label.set_mnemonic_widget(entry)
        grid.attach(label, 0, 5 + extra, 1, 1)
        grid.attach(entry, 1, 5 + extra, 1, 1)
    hidden = []
    if LAYOUT == "pages":
        hidden = pages(grid, 5 + EXTRA)
    window.connect("destroy", Gtk.main_quit)
    window.show_all()
    for widget in hidden:
        widget.hide()
    return window, ENTRIES.get(FOCUS, first)


def labelled(text, name):
    box = Gtk.Box(spacing=6)
    label = Gtk.Label.new_with_mnemonic(text)
    entry = watch(Gtk.Entry(), name)
    label.set_mnemonic_widget(entry)
    box.pack_start(label, False, False, 0)
    box.pack_start(entry, True, True, 0)
    return box


# Fields a person cannot see in this window, beside one merely scrolled out of view; answers the
# widgets to hide once the window shows.
def pages(grid, row):
    notebook = Gtk.Notebook()
    notebook.append_page(labelled("_Street:", "street"), Gtk.Label(label="Home"))
    notebook.append_page(labelled("C_ity:", "workcity"), Gtk.Label(label="Work"))
    grid.attach(notebook, 0, row, 2, 1)
    stack = Gtk.Stack()
    stack.add_named(labelled("P_ostcode:", "postcode"), "shown")
    stack.add_named(labelled("_Region:", "region"), "other")
    # Dialogs commonly scroll their pages: what those keep from view must not pass for scrolled
    # away. A revealer closed and an expander folded once laid out keep their child's size and give
    # it the place of a field scrolled out of view.
    in_view = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=6)
    in_view.pack_start(stack, False, False, 0)
    revealer = Gtk.Revealer(transition_type=Gtk.RevealerTransitionType.NONE, reveal_child=True)
    revealer.add(labelled("_Apartment:", "apartment"))
    in_view.pack_start(revealer, False, False, 0)
    folded = Gtk.Expander(label="Details", expanded=True)
    folded.add(labelled("Co_mpany:", "company"))
    in_view.pack_start(folded, False, False, 0)
    LAID_OUT.append(lambda: revealer.set_reveal_child(False))
    LAID_OUT.append(lambda: folded.set_expanded(False))
    stack_scroller = Gtk.ScrolledWindow()
    stack_scroller.set_propagate_natural_height(True)
    stack_scroller.add(in_view)
    grid.attach(stack_scroller, 0, row + 1, 2, 1)
    other_layout = Gtk.Grid()
    other_layout.attach(labelled("Co_untry:", "country"), 0, 0, 1, 1)
    grid.attach(other_layout, 0, row + 2, 2, 1)
    expander = Gtk.Expander(label="More")
    expander.add(labelled("_Notes:", "notes"))
    grid.attach(expander, 0, row + 3, 2, 1)
    scrolled = Gtk.ScrolledWindow()
    scrolled.set_size_request(-1, 60)
    column = Gtk.Box(orientation=Gtk.Orientation.VERTICAL, spacing=6)
    column.pack_start(Gtk.Label(label="Scroll down for the last field"), False, False, 0)
    column.pack_start(Gtk.Box(), False, False, 200)
    column.pack_start(labelled("_Far:", "far"), False, False, 0)
    scrolled.add(column)
    grid.attach(scrolled, 0, row + 4, 2, 1)
    return [other_layout]


def gtk4(app):
    window = Gtk.ApplicationWindow(application=app, title="GTK 4 form")
    grid = Gtk.Grid(column_spacing=8, row_spacing=6)
    window.set_child(grid)
    name_label = Gtk.Label.new_with_mnemonic("_Name:")
    first = watch(Gtk.Entry(), "name")
    name_label.set_mnemonic_widget(first)
    grid.attach(name_label, 0, 0, 1, 1)
    grid.attach(first, 1, 0, 1, 1)
    grid.attach(Gtk.Label(label="Secret:"), 0, 1, 1, 1)
    grid.attach(Gtk.PasswordEntry(), 1, 1, 1, 1)
    hidden_label = Gtk.Label.new_with_mnemonic("_Password")
    hidden = watch(Gtk.Entry(), "hidden")
    hidden.set_visibility(False)
    hidden_label.set_mnemonic_widget(hidden)
    grid.attach(hidden_label, 0, 2, 1, 1)
    grid.attach(hidden, 1, 2, 1, 1)
    for extra in range(EXTRA):
        label = Gtk.Label.new_with_mnemonic("Extra _%d:" % (extra + 1))
        entry = watch(Gtk.Entry(), "extra%d" % (extra + 1))
        label.set_mnemonic_widget(entry)
        grid.attach(label, 0, 3 + extra, 1, 1)
        grid.attach(entry, 1, 3 + extra, 1, 1)
    window.present()
    return window, ENTRIES.get(FOCUS, first)


def main():
    if VERSION == "4":
        # An application id gives the window the identity the frontmost-application seam reads.
        app = Gtk.Application(application_id="org.example.GtkForm4")
        app.connect("activate", lambda a: start(*gtk4(a)))
        app.run([])
    else:
        start(*gtk3())
        Gtk.main()


def listen():
    def heard(source, condition):
        line = sys.stdin.readline()
        if not line:
            return False
        words = line.split()
        if len(words) == 2 and words[0] == "stall":
            say("stalling")
            time.sleep(int(words[1]) / 1000.0)
        elif words == ["values"]:
            for name, entry in ENTRIES.items():
                say("value:%s=%s" % (name, entry.get_text()))
            say("values end")
        return True

    GLib.io_add_watch(sys.stdin, GLib.IO_IN | GLib.IO_HUP, heard)


def start(window, first):
    listen()
    def poll():
        # No window manager hands out the focus: take it.
        if VERSION == "3":
            window.get_window().focus(0)
        else:
            window.present()
        first.grab_focus()
        focused = first.has_focus() if VERSION == "3" else first.get_focus_child() is not None or first.has_focus()
        if focused and window.is_active():
            if LAID_OUT:
                for change in LAID_OUT:
                    change()
                LAID_OUT.clear()
                return True
            say("ready")
            return False
        return True

    GLib.timeout_add(20, poll)


main()
