#pragma once

#include <QList>
#include <QString>
#include <QStringList>

namespace gloamer {

// A password or keyring manager of the Linux desktop, by every id it is seen under: a window names
// its application by the desktop entry it announces, else by a desktop entry named after its X
// class, else by the class alone, so the same program arrives under another id with another desktop
// or packaging (a Flatpak's id, a renamed entry's older one). The first is its desktop entry's.
struct PasswordManagerIds {
    QString name;
    QStringList ids;
};

// Copies from these are secrets; nothing is read or learned in them.
const QList<PasswordManagerIds>& linuxPasswordManagers();

} // namespace gloamer
