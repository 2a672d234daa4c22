#include "rules/PasswordManagers.h"

namespace gloamer {

const QList<PasswordManagerIds>& linuxPasswordManagers()
{
    // KeePassXC announces nothing outside Plasma and its entry is not named after its class: its
    // windows arrive as "keepassxc".
    static const QList<PasswordManagerIds> managers{
        {QStringLiteral("Passwords and Keys"),
            {QStringLiteral("org.gnome.seahorse.Application"), QStringLiteral("seahorse")}},
        {QStringLiteral("KDE Wallet Manager"),
            {QStringLiteral("org.kde.kwalletmanager5"), QStringLiteral("kwalletmanager5"),
                QStringLiteral("org.kde.kwalletmanager"), QStringLiteral("kwalletmanager")}},
        {QStringLiteral("KeePassXC"), {QStringLiteral("org.keepassxc.KeePassXC"), QStringLiteral("keepassxc")}},
        {QStringLiteral("KeePass 2"), {QStringLiteral("keepass2")}},
        {QStringLiteral("Bitwarden"), {QStringLiteral("bitwarden"), QStringLiteral("com.bitwarden.desktop")}},
        {QStringLiteral("1Password"), {QStringLiteral("1password")}},
        {QStringLiteral("Secrets"),
            {QStringLiteral("org.gnome.World.Secrets"), QStringLiteral("org.gnome.PasswordSafe")}},
    };
    return managers;
}

} // namespace gloamer
