#pragma once

#include <QString>
#include <QStringList>

#include <Qt>
#include <cstdint>
#include <map>

namespace gloamer {

// A shortcut as it is stored: a Carbon virtual key code (ANSI layout) and a Carbon modifier mask.
// These are the numbers the earlier product's preferences hold, and the migrations carry them over
// as they are, so the form stays; the X11 layer translates it when it grabs the chord (Command is
// Super, Option is Alt).
struct KeyChord {
    static constexpr std::uint32_t command = 0x100;
    static constexpr std::uint32_t shift = 0x200;
    static constexpr std::uint32_t option = 0x800;
    static constexpr std::uint32_t control = 0x1000;

    std::uint32_t keyCode = 0;
    std::uint32_t modifiers = 0;

    bool operator==(const KeyChord&) const = default;

    // The chord's keys by name, one key cap per element: the modifiers present in the order Ctrl, Alt,
    // Shift, Super, then the key ("Shift", "Super", "V"). Linux desktops and keyboards name their keys
    // by word, so the caps read as the chord is written everywhere else.
    QStringList displayWords() const;
    // The chord as text, wherever it is written rather than drawn as key caps: the same words joined
    // by "+" ("Shift+Super+V", "Ctrl+Alt+Return"). One form for the settings, the panel, the island,
    // the onboarding, messages and the log, so a user can match what they read.
    QString displayText() const;

    // The name of a key code: its character, its word ("Return", "Left", "Page Up") or "Key <code>".
    static QString keyName(std::uint32_t keyCode);
    // The 73 named keys, by Carbon key code.
    static const std::map<std::uint32_t, QString>& keyNames();

    // The Carbon mask of the modifiers held in a Qt key event. On Linux Qt reports the Super key as
    // Meta, which is the global chords' Command. Every other flag (keypad, group switch) is dropped.
    static std::uint32_t carbonModifiers(Qt::KeyboardModifiers modifiers);
};

} // namespace gloamer
