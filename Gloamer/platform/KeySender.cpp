#include "platform/KeySender.h"

#include <QStringList>

namespace gloamer {

namespace {
constexpr std::uint32_t kKeysymV = 0x76;
constexpr std::uint32_t kKeysymA = 0x61;
constexpr std::uint32_t kKeysymZ = 0x7a;
constexpr std::uint32_t kKeysymInsert = 0xff63;
} // namespace

SyntheticChord SyntheticChord::paste(bool intoTerminal)
{
    ChordModifiers modifiers = ChordModifier::Control;
    if (intoTerminal)
        modifiers |= ChordModifier::Shift;
    return {kKeysymV, modifiers};
}

SyntheticChord SyntheticChord::insertSelection()
{
    return {kKeysymInsert, ChordModifier::Shift};
}

SyntheticChord SyntheticChord::selectAll()
{
    return {kKeysymA, ChordModifier::Control};
}

SyntheticChord SyntheticChord::undo()
{
    return {kKeysymZ, ChordModifier::Control};
}

QString describe(const SyntheticChord& chord)
{
    QStringList parts;
    if (chord.modifiers.testFlag(ChordModifier::Control))
        parts << QStringLiteral("Ctrl");
    if (chord.modifiers.testFlag(ChordModifier::Shift))
        parts << QStringLiteral("Shift");
    if (chord.modifiers.testFlag(ChordModifier::Alt))
        parts << QStringLiteral("Alt");
    if (chord.modifiers.testFlag(ChordModifier::Super))
        parts << QStringLiteral("Super");
    if (chord.keysym == kKeysymInsert)
        parts << QStringLiteral("Insert");
    else if (chord.keysym >= 0x20 && chord.keysym < 0x7f)
        parts << QString(QChar(char16_t(chord.keysym))).toUpper();
    else
        parts << QStringLiteral("0x%1").arg(chord.keysym, 0, 16);
    return parts.join(QLatin1Char('+'));
}

} // namespace gloamer
