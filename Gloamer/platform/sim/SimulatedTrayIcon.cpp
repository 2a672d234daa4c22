#include "platform/sim/SimulatedTrayIcon.h"

#include <QStringList>

namespace gloamer {

SimulatedTrayIcon::SimulatedTrayIcon(QObject* parent) : TrayIcon(parent) { }

std::vector<TrayMenuEntry> SimulatedTrayIcon::openMenu() const
{
    return m_provider ? m_provider() : std::vector<TrayMenuEntry>{};
}

QStringList SimulatedTrayIcon::menuTitles() const
{
    QStringList titles;
    for (const TrayMenuEntry& e : openMenu())
        titles << (e.separator ? QStringLiteral("-") : e.title);
    return titles;
}

bool SimulatedTrayIcon::choose(const QString& title)
{
    for (const TrayMenuEntry& e : openMenu()) {
        if (!e.separator && e.enabled && e.title == title) {
            if (e.action)
                e.action();
            return true;
        }
    }
    return false;
}

} // namespace gloamer
