#include "rules/PasswordManagers.h"

#include <gtest/gtest.h>

using namespace gloamer;

namespace {

// Entries as Debian's packages and the Snap Store install them, in their own (untranslated) words.
DesktopEntryFacts entry(const char* id, const char* name, const char* genericName, const char* comment,
    const char* keywords, const char* categories, const char* executable = "", bool fromSnap = false)
{
    return {QString::fromUtf8(id), QString::fromUtf8(name), QString::fromUtf8(genericName), QString::fromUtf8(comment),
        QString::fromUtf8(keywords), QString::fromUtf8(categories), QString(), QString::fromUtf8(executable), fromSnap};
}

DesktopEntryFacts withExec(DesktopEntryFacts facts, const char* exec)
{
    facts.exec = QString::fromUtf8(exec);
    return facts;
}

DesktopEntryFacts withMime(DesktopEntryFacts facts, const char* mimeTypes)
{
    facts.mimeTypes = QString::fromUtf8(mimeTypes);
    return facts;
}

const DesktopEntryFacts revelation = entry("info.olasagasti.revelation", "Revelation", "Password Manager",
    "Organize and secure your passwords", "", "GNOME;GTK;System;Security;", "revelation");

TEST(PasswordManagers, ADesktopEntryThatSaysItKeepsPasswordsIsOne)
{
    struct Case {
        DesktopEntryFacts entry;
        bool manager;
    } cases[] = {
        {revelation, true},
        {entry("qtpass", "QtPass", "Password Manager", "GUI for the standard unix password store",
             "Password;Manager;QT;", "Security;Utility;"),
            true},
        {entry("pwsafe", "PasswordSafe", "", "", "", "Utility;Security;"), true},
        {entry("pwsafe", "Safe", "", "Manage passwords", "", "Utility;Security;"), true},
        {entry("password-gorilla", "Password Gorilla", "", "a password manager", "safe;security", "Utility;"), true},
        {entry("gringotts", "Gringotts", "Electronic \"Strongbox\"", "An electronic strongbox",
             "secure password;data storage manager;encrypt;grg;", "GTK;Application;Utility;"),
            true},
        {entry("keepass2", "KeePass2", "Password manager", "", "", "Utility;"), true},
        {entry("org.gnome.seahorse.Application", "Passwords and Keys", "", "Manage your passwords and encryption keys",
             "keyring;encryption;security;sign;ssh;gpg;pgp;",
             "GNOME;GTK;Security;Utility;DesktopSettings;X-XFCE-SettingsDialog;"),
            true},
        {entry("bitwarden_bitwarden", "Bitwarden", "", "A secure and free password manager for all of your devices.",
             "", "Utility;", "bitwarden", true),
            true},
        {entry("org.example.Vault", "Vault", "", "", "", "Utility;X-PasswordManager;"), true},
        // Passwords named, but not kept; keeping named, but not of passwords.
        {entry("gnome-user-accounts-panel", "Users", "", "Add or remove users or change your password",
             "Login;Name;Fingerprint;Avatar;Logo;Face;Password;", "GTK;GNOME;Settings;"),
            false},
        {entry("org.kde.kwalletmanager5", "KWalletManager", "KDE Wallet Management Tool", "KDE Wallet Management Tool",
             "", "Qt;KDE;System;Security;"),
            false},
        {entry("firefox-esr", "Firefox ESR", "Web Browser", "Browse the World Wide Web",
             "Internet;WWW;Browser;Web;Explorer", "Network;WebBrowser;"),
            false},
        {entry("xfce-settings-manager", "Settings Manager", "", "Graphical Settings Manager for Xfce",
             "xfce;settings;manager;", "XFCE;GTK;Settings;"),
            false},
        {entry("org.example.Passwordless", "Passwordless login manager", "", "", "", ""), false},
        // A browser or mail client speaks of the passwords it keeps for sites and accounts.
        {entry("org.example.Browser", "Browser", "Web Browser", "Fast browsing with a built-in password manager", "",
             "Network;WebBrowser;", "example-browser"),
            false},
        {entry("org.example.Mail", "Mail", "", "Mail with a secure password store", "", "Network;Email;"), false},
        {withMime(entry("org.example.Viewer", "Viewer", "", "Password manager for the web", "", "Network;"),
             "text/html;x-scheme-handler/https;"),
            false},
        // One text names passwords, another keeping: nothing said together.
        {entry("org.example.Mixed", "Password", "", "Manage your photos", "", ""), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PasswordManagers::describesPasswordManager(c.entry), c.manager) << c.entry.id.toStdString();
}

TEST(PasswordManagers, InstalledManagersAreFoundWhateverTheirPackagingAndNamedOnce)
{
    const DesktopEntryFacts debianKeePassXC = entry(
        "org.keepassxc.KeePassXC", "KeePassXC", "Password Manager", "", "", "Utility;Security;Qt;", "keepassxc");
    const DesktopEntryFacts snapKeePassXC
        = entry("keepassxc_keepassxc", "KeePassXC", "Password Manager", "", "", "Utility;", "keepassxc", true);
    // A Snap's entry whose texts say nothing: known by the name of its application in the snap.
    const DesktopEntryFacts snapBitwarden = entry("bitwarden_bitwarden", "Bitwarden", "", "", "", "", "", true);
    const DesktopEntryFacts firefox = entry("firefox-esr", "Firefox ESR", "Web Browser", "", "", "", "firefox-esr");

    const QList<InstalledPasswordManager> found
        = PasswordManagers::installed({firefox, revelation, snapKeePassXC, debianKeePassXC, snapBitwarden});
    ASSERT_EQ(found.size(), 3);
    EXPECT_EQ(found[0].app, (IgnoredApp{"info.olasagasti.revelation", "Revelation"}));
    EXPECT_EQ(found[0].identities, (QStringList{"info.olasagasti.revelation", "revelation"}));
    EXPECT_EQ(found[1].app, (IgnoredApp{"org.keepassxc.KeePassXC", "KeePassXC"}));
    for (const char* id : {"org.keepassxc.KeePassXC", "keepassxc", "keepassxc_keepassxc"})
        EXPECT_TRUE(found[1].identities.contains(QString::fromUtf8(id))) << id;
    EXPECT_EQ(found[2].app, (IgnoredApp{"bitwarden", "Bitwarden"}));
    EXPECT_TRUE(found[2].identities.contains(QStringLiteral("bitwarden_bitwarden")));
    EXPECT_TRUE(found[2].identities.contains(QStringLiteral("com.bitwarden.desktop")));
}

// A manager's entry whose program is not its own (a browser showing a web app, a launcher that starts
// any program, a program other applications start too) must not bring that program's windows with it.
TEST(PasswordManagers, AProgramThatIsNotTheManagersOwnIsNotOneOfItsIds)
{
    const DesktopEntryFacts chrome = withExec(
        entry("google-chrome", "Google Chrome", "Web Browser", "", "", "Network;WebBrowser;", "google-chrome"),
        "/usr/bin/google-chrome-stable %U");
    struct Case {
        DesktopEntryFacts manager;
        const char* program;
    } cases[] = {
        {withExec(entry("chrome-x-Default", "Google Password Manager", "", "", "", "", "google-chrome"),
             "/opt/google/chrome/google-chrome --profile-directory=Default --app-id=x"),
            "google-chrome"},
        {withExec(entry("chrome-y-Default", "Google Password Manager", "", "", "", "", "google-chrome"),
             "google-chrome --app=https://passwords.google.com"),
            "google-chrome"},
        {withExec(entry("org.example.WebVault", "Password Manager", "", "", "", "", "com.google.Chrome"),
             "flatpak run --command=/app/bin/chrome com.google.Chrome --app-id=y"),
            "com.google.Chrome"},
        {withExec(entry("org.example.ElectronVault", "Password Manager", "", "", "", "", "electron25"),
             "electron25 /usr/lib/vault/app.asar"),
            "electron25"},
        {withExec(entry("org.example.JailedVault", "Password Manager", "", "", "", "", "firejail"), "firejail vault"),
            "firejail"},
        // Another installed application starts the same program.
        {withExec(entry("org.example.SharedVault", "Password Manager", "", "", "", "", "toolbox"), "toolbox --vault"),
            "toolbox"},
    };
    const DesktopEntryFacts toolbox
        = withExec(entry("org.example.Toolbox", "Toolbox", "", "", "", "Utility;", "toolbox"), "toolbox");
    for (const Case& c : cases) {
        const QList<InstalledPasswordManager> found = PasswordManagers::installed({chrome, toolbox, c.manager});
        ASSERT_EQ(found.size(), 1) << c.manager.id.toStdString();
        EXPECT_EQ(found[0].app.bundleID, c.manager.id);
        EXPECT_FALSE(found[0].identities.contains(QString::fromUtf8(c.program))) << c.manager.id.toStdString();
    }
    // The manager's own program stays one of its ids.
    const QList<InstalledPasswordManager> own = PasswordManagers::installed({chrome, toolbox, revelation});
    ASSERT_EQ(own.size(), 1);
    EXPECT_TRUE(own[0].identities.contains(QStringLiteral("revelation")));
}

} // namespace
