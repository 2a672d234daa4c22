#include "platform/TerminalRecognition.h"

#include "platform/TextUtil.h"

#include <QMutex>
#include <QStringList>

namespace gloamer::TerminalRecognition {

const QSet<QString>& ids()
{
    static const QSet<QString> ids = {
        // macOS bundle identifiers
        QStringLiteral("com.apple.terminal"),
        QStringLiteral("com.googlecode.iterm2"),
        QStringLiteral("dev.warp.warp-stable"),
        QStringLiteral("dev.warp.warp"),
        QStringLiteral("com.mitchellh.ghostty"), // Ghostty (the same id on Linux)
        QStringLiteral("com.github.wez.wezterm"),
        QStringLiteral("net.kovidgoyal.kitty"),
        QStringLiteral("org.alacritty"),
        QStringLiteral("io.alacritty"),
        // Desktop-entry ids of the same applications on Linux
        QStringLiteral("org.wezfurlong.wezterm"),
        QStringLiteral("kitty"),
        QStringLiteral("alacritty"),
        // Linux terminals without a macOS twin, by their desktop-entry ids
        QStringLiteral("org.gnome.terminal"),
        QStringLiteral("org.gnome.console"),
        QStringLiteral("org.kde.konsole"),
        QStringLiteral("org.kde.yakuake"),
        QStringLiteral("xfce4-terminal"),
        QStringLiteral("org.xfce.terminal"),
        QStringLiteral("com.gexperts.tilix"),
        QStringLiteral("mate-terminal"),
        QStringLiteral("lxterminal"),
        QStringLiteral("qterminal"),
        QStringLiteral("terminator"),
        QStringLiteral("tilda"),
        QStringLiteral("guake"),
        QStringLiteral("sakura"),
        QStringLiteral("terminology"),
        QStringLiteral("cool-retro-term"),
        QStringLiteral("foot"),
        QStringLiteral("footclient"),
        QStringLiteral("io.elementary.terminal"),
        QStringLiteral("rxvt-unicode"),
        // Terminals without a desktop entry named after their X class, by that class
        QStringLiteral("xterm"),
        QStringLiteral("uxterm"),
        QStringLiteral("urxvt"),
        QStringLiteral("rxvt"),
        QStringLiteral("st-256color"),
    };
    return ids;
}

namespace {

// Copies are judged on the classifier's threads, windows looked at on the main thread.
struct Noted {
    QMutex lock;
    QSet<QString> ids;
};

Noted& noted()
{
    static Noted noted;
    return noted;
}

// A desktop has a few terminals; past this many, ids are no longer noted (still known by their windows).
constexpr qsizetype notedLimit = 256;

} // namespace

bool isTerminalID(QStringView id)
{
    if (id.isEmpty())
        return false;
    const QString lowered = TextUtil::lowercased(id);
    if (ids().contains(lowered))
        return true;
    Noted& n = noted();
    QMutexLocker locker(&n.lock);
    return n.ids.contains(lowered);
}

void noteTerminal(QStringView id)
{
    if (id.isEmpty())
        return;
    const QString lowered = TextUtil::lowercased(id);
    if (ids().contains(lowered))
        return;
    Noted& n = noted();
    QMutexLocker locker(&n.lock);
    if (n.ids.size() < notedLimit)
        n.ids.insert(lowered);
}

bool pastesPrimarySelection(QStringView id)
{
    static const QSet<QString> primaryOnly = {
        QStringLiteral("xterm"),
        QStringLiteral("uxterm"),
        QStringLiteral("urxvt"),
        QStringLiteral("rxvt"),
        QStringLiteral("rxvt-unicode"),
    };
    return !id.isEmpty() && primaryOnly.contains(TextUtil::lowercased(id));
}

bool isTerminal(const Traits& traits)
{
    if ((traits.id && isTerminalID(*traits.id)) || isTerminalID(traits.xClass))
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
