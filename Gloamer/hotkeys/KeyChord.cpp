#include "hotkeys/KeyChord.h"

namespace gloamer {

const std::map<std::uint32_t, QString>& KeyChord::keyNames()
{
    static const std::map<std::uint32_t, QString> names = [] {
        std::map<std::uint32_t, QString> n;
        // The character keys by their ANSI-layout Carbon codes.
        const std::pair<std::uint32_t, const char16_t*> characters[] = {
            {0, u"A"},
            {1, u"S"},
            {2, u"D"},
            {3, u"F"},
            {4, u"H"},
            {5, u"G"},
            {6, u"Z"},
            {7, u"X"},
            {8, u"C"},
            {9, u"V"},
            {11, u"B"},
            {12, u"Q"},
            {13, u"W"},
            {14, u"E"},
            {15, u"R"},
            {16, u"Y"},
            {17, u"T"},
            {18, u"1"},
            {19, u"2"},
            {20, u"3"},
            {21, u"4"},
            {22, u"6"},
            {23, u"5"},
            {24, u"="},
            {25, u"9"},
            {26, u"7"},
            {27, u"-"},
            {28, u"8"},
            {29, u"0"},
            {30, u"]"},
            {31, u"O"},
            {32, u"U"},
            {33, u"["},
            {34, u"I"},
            {35, u"P"},
            {37, u"L"},
            {38, u"J"},
            {39, u"'"},
            {40, u"K"},
            {41, u";"},
            {42, u"\\"},
            {43, u","},
            {44, u"/"},
            {45, u"N"},
            {46, u"M"},
            {47, u"."},
            {50, u"`"},
        };
        for (const auto& [code, name] : characters)
            n.emplace(code, QString::fromUtf16(name));
        const std::pair<std::uint32_t, const char16_t*> named[] = {
            {36, u"Return"},
            {48, u"Tab"},
            {49, u"Space"},
            {51, u"Backspace"},
            {117, u"Delete"},
            {53, u"Escape"},
            {123, u"Left"},
            {124, u"Right"},
            {126, u"Up"},
            {125, u"Down"},
            {115, u"Home"},
            {119, u"End"},
            {116, u"Page Up"},
            {121, u"Page Down"},
        };
        for (const auto& [code, name] : named)
            n.emplace(code, QString::fromUtf16(name));
        const std::uint32_t functionKeys[] = {122, 120, 99, 118, 96, 97, 98, 100, 101, 109, 103, 111};
        int number = 1;
        for (std::uint32_t code : functionKeys)
            n.emplace(code, QStringLiteral("F%1").arg(number++));
        return n;
    }();
    return names;
}

QString KeyChord::keyName(std::uint32_t keyCode)
{
    const auto& names = keyNames();
    if (auto it = names.find(keyCode); it != names.end())
        return it->second;
    return QStringLiteral("Key %1").arg(keyCode);
}

QStringList KeyChord::displayWords() const
{
    QStringList words;
    if (modifiers & control)
        words << QStringLiteral("Ctrl");
    if (modifiers & option)
        words << QStringLiteral("Alt");
    if (modifiers & shift)
        words << QStringLiteral("Shift");
    if (modifiers & command)
        words << QStringLiteral("Super");
    words << keyName(keyCode);
    return words;
}

QString KeyChord::displayText() const
{
    return displayWords().join(u'+');
}

std::uint32_t KeyChord::carbonModifiers(Qt::KeyboardModifiers modifiers)
{
    std::uint32_t mask = 0;
    if (modifiers & Qt::MetaModifier)
        mask |= command;
    if (modifiers & Qt::ShiftModifier)
        mask |= shift;
    if (modifiers & Qt::AltModifier)
        mask |= option;
    if (modifiers & Qt::ControlModifier)
        mask |= control;
    return mask;
}

} // namespace gloamer
