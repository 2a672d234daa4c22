#include "platform/TerminalRecognition.h"

#include <QStringList>

namespace gloamer::TerminalRecognition {

namespace {

// X classes of terminals whose desktop entry, when they have one at all, carries another name
// (rxvt-unicode.desktop for URxvt) or none, so no entry is found for their windows.
bool terminalClass(const QString& xClass)
{
    static const QStringList classes = {
        QStringLiteral("urxvt"),
        QStringLiteral("rxvt"),
        QStringLiteral("st-256color"),
        QStringLiteral("xterm"),
        QStringLiteral("uxterm"),
    };
    return classes.contains(xClass, Qt::CaseInsensitive);
}

} // namespace

bool isTerminal(const Traits& traits)
{
    if (terminalClass(traits.xClass))
        return true;
    if (!traits.desktopCategories)
        return traits.drawsWithVte;
    return traits.desktopCategories->split(u';', Qt::SkipEmptyParts).contains(QStringLiteral("TerminalEmulator"));
}

bool mapsVte(QByteArrayView maps)
{
    // libvte-2.91.so.0 (GTK 3), libvte-2.91-gtk4.so.0; the path is the last field of each line.
    for (qsizetype at = maps.indexOf("/libvte"); at >= 0; at = maps.indexOf("/libvte", at + 1)) {
        const QByteArrayView rest = maps.sliced(at + 7);
        if (rest.startsWith("-") || rest.startsWith("."))
            return true;
    }
    return false;
}

} // namespace gloamer::TerminalRecognition
