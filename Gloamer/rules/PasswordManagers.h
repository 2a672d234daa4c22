#pragma once

#include "model/IgnoredApp.h"
#include "platform/ApplicationDirectory.h"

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

// A password manager found installed: the entry the ignored list holds for it, and every id its
// windows may arrive under.
struct InstalledPasswordManager {
    IgnoredApp app;
    QStringList identities;

    bool operator==(const InstalledPasswordManager&) const = default;
};

namespace PasswordManagers {

// Whether a desktop entry says of itself that it keeps passwords ("Password Manager", "Manage
// passwords", "PasswordSafe"): one of its texts names passwords together with keeping them.
bool describesPasswordManager(const DesktopEntryFacts& entry);

// The ids a window of the entry's program may arrive under: the entry's own, its X class, the program
// it starts, and for a Snap the application's name within the snap.
QStringList identitiesOf(const DesktopEntryFacts& entry);

// The password managers among the installed entries: those of the list above under any of their ids
// (named as the list names them), and those that say they are one. One per program.
QList<InstalledPasswordManager> installed(const std::vector<DesktopEntryFacts>& entries);

} // namespace PasswordManagers

} // namespace gloamer
