#pragma once

#include <QByteArrayView>
#include <QSet>
#include <QString>
#include <QStringView>

#include <optional>

namespace gloamer::TerminalRecognition {

// The one rule for what a terminal emulator is, which everything that treats terminals apart follows:
// the paste keys (terminals keep Ctrl+V for the shell, "insert the next key literally"), the command
// detector, which judges their copies more leniently, and the secret model, which scores them apart.

// The ids of terminals, lower-cased: the macOS bundle identifiers, the desktop-entry ids of the same
// applications and of the Linux terminals, and the lower-cased X classes of the terminals that ship
// without a desktop entry named after their class (urxvt, st, xterm), which are their ids here.
const QSet<QString>& ids();
// Whether an application id (any case) names a terminal: one of `ids()`, or one `noteTerminal` was
// told of; an empty id does not.
bool isTerminalID(QStringView id);
// Records that the application with this id was found to be a terminal by its window (`isTerminal`):
// a terminal missing from `ids()`, known by its desktop entry or by VTE, is then one wherever only its
// id is at hand, as it is to the command detector and the secret model judging its copies. Safe from
// any thread; the ids noted last for the life of the process.
void noteTerminal(QStringView id);

// Whether the terminal pastes from the keyboard only the primary selection, with Shift+Insert: stock
// xterm binds no key to the clipboard, and urxvt's own (Ctrl+Meta+V) moves with whichever modifier
// the keyboard calls Meta and is many a clipboard manager's hot key.
bool pastesPrimarySelection(QStringView id);

// What the desktop tells of the program behind a window, as far as it says whether the program is a
// terminal emulator.
struct Traits {
    QString xClass; // WM_CLASS's class ("Mate-terminal", "URxvt"); empty when unset
    // The Categories of the window's desktop entry ("GTK;System;TerminalEmulator;"); nullopt when no
    // entry was found for the window.
    std::optional<QString> desktopCategories;
    bool drawsWithVte = false; // the process has the VTE terminal widget loaded
    std::optional<QString> id; // the application's id, as the program names it
};

// A window's program is a terminal when its id or X class is one of `ids()`, or its desktop entry
// files it under TerminalEmulator. Without any entry, a program drawing with VTE is one too; with
// one, VTE says nothing: editors and file managers embed a VTE terminal in a pane of theirs (Geany,
// gedit's plugin), and their Ctrl+V pastes.
bool isTerminal(const Traits& traits);

// Whether a process's memory map (the text of /proc/<pid>/maps) has the VTE library loaded.
bool mapsVte(QByteArrayView maps);

} // namespace gloamer::TerminalRecognition
