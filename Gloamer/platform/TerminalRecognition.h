#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace gloamer::TerminalRecognition {

// What the desktop tells of the program behind a window, as far as it says whether the program is a
// terminal emulator: terminals keep Ctrl+V for the shell (insert the next key literally) and paste with
// Ctrl+Shift+V.
struct Traits {
    QString xClass; // WM_CLASS's class ("Mate-terminal", "URxvt"); empty when unset
    // The Categories of the window's desktop entry ("GTK;System;TerminalEmulator;"); nullopt when no
    // entry was found for the window.
    std::optional<QString> desktopCategories;
    bool drawsWithVte = false; // the process has the VTE terminal widget loaded
};

// A terminal is what its desktop entry files under TerminalEmulator, or one of the terminals that ship
// without a desktop entry named after their X class (urxvt, st, xterm). Without any entry, a program
// drawing with VTE is one too; with one, VTE says nothing: editors and file managers embed a VTE
// terminal in a pane of theirs (Geany, gedit's plugin), and their Ctrl+V pastes.
bool isTerminal(const Traits& traits);

// Whether a process's memory map (the text of /proc/<pid>/maps) has the VTE library loaded.
bool mapsVte(QByteArrayView maps);

} // namespace gloamer::TerminalRecognition
