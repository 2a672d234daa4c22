#include "rules/PasswordManagers.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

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

namespace gloamer::PasswordManagers {

namespace {

// "PasswordSafe" -> "password safe", "secure password;data storage" -> "secure password data storage".
QStringList wordsOf(const QString& text)
{
    static const QRegularExpression camel(QStringLiteral("(\\p{Ll})(\\p{Lu})"));
    static const QRegularExpression apart(QStringLiteral("[^\\p{L}]+"));
    QString spaced = text;
    spaced.replace(camel, QStringLiteral("\\1 \\2"));
    return spaced.toLower().split(apart, Qt::SkipEmptyParts);
}

// A browser or mail client mentions the passwords it keeps for the sites it opens; it is no password
// manager, and ignoring it would lose every copy made in it.
bool isBrowserOrMailEntry(const DesktopEntryFacts& entry)
{
    const QStringList categories = entry.categories.split(u';', Qt::SkipEmptyParts);
    const QStringList mimeTypes = entry.mimeTypes.split(u';', Qt::SkipEmptyParts);
    return categories.contains(QStringLiteral("WebBrowser")) || categories.contains(QStringLiteral("Email"))
        || mimeTypes.contains(QStringLiteral("x-scheme-handler/http"))
        || mimeTypes.contains(QStringLiteral("x-scheme-handler/https"));
}

// Whether the program an entry starts is that entry's own: not a browser showing a web app, nor a
// launcher or interpreter that starts other programs too. Only then do its windows speak for the entry.
bool ownsItsProgram(const DesktopEntryFacts& entry)
{
    if (entry.executable.isEmpty())
        return false;
    static const QRegularExpression webApp(QStringLiteral("(^|\\s)--app(-id)?="));
    if (entry.exec.contains(webApp))
        return false;
    static const QSet<QString> browsers{QStringLiteral("firefox"), QStringLiteral("firefox-esr"),
        QStringLiteral("org.mozilla.firefox"), QStringLiteral("chromium"), QStringLiteral("chromium-browser"),
        QStringLiteral("google-chrome"), QStringLiteral("google-chrome-stable"), QStringLiteral("google-chrome-beta"),
        QStringLiteral("brave-browser"), QStringLiteral("microsoft-edge"), QStringLiteral("microsoft-edge-stable"),
        QStringLiteral("vivaldi-stable"), QStringLiteral("opera"), QStringLiteral("epiphany"),
        QStringLiteral("org.chromium.Chromium"), QStringLiteral("com.google.Chrome"),
        QStringLiteral("com.brave.Browser"), QStringLiteral("com.microsoft.Edge"),
        QStringLiteral("com.vivaldi.Vivaldi"), QStringLiteral("org.gnome.Epiphany")};
    static const QSet<QString> launchers{QStringLiteral("flatpak"), QStringLiteral("snap"), QStringLiteral("firejail"),
        QStringLiteral("env"), QStringLiteral("sh"), QStringLiteral("bash"), QStringLiteral("dash"),
        QStringLiteral("xdg-open"), QStringLiteral("gtk-launch")};
    const QString program = entry.executable.toLower();
    return !browsers.contains(program) && !launchers.contains(program) && !program.startsWith(QLatin1String("electron"))
        && !program.startsWith(QLatin1String("python"));
}

} // namespace

bool describesPasswordManager(const DesktopEntryFacts& entry)
{
    if (isBrowserOrMailEntry(entry))
        return false;
    static const QSet<QString> secrets{QStringLiteral("password"), QStringLiteral("passwords"),
        QStringLiteral("passphrase"), QStringLiteral("passphrases")};
    static const QSet<QString> keeping{QStringLiteral("manager"), QStringLiteral("managers"), QStringLiteral("manage"),
        QStringLiteral("manages"), QStringLiteral("managing"), QStringLiteral("management"), QStringLiteral("safe"),
        QStringLiteral("store"), QStringLiteral("storage"), QStringLiteral("vault"), QStringLiteral("keeper"),
        QStringLiteral("keep"), QStringLiteral("keeps"), QStringLiteral("wallet"), QStringLiteral("keyring"),
        QStringLiteral("organize"), QStringLiteral("organise"), QStringLiteral("organizer"), QStringLiteral("secure"),
        QStringLiteral("strongbox"), QStringLiteral("locker")};
    // One text at a time: "Password" among a settings panel's keywords and "Manager" in its name say
    // nothing together.
    for (const QString& text : {entry.name, entry.genericName, entry.comment, entry.keywords, entry.categories}) {
        const QStringList words = wordsOf(text);
        const bool namesSecrets
            = std::any_of(words.cbegin(), words.cend(), [](const QString& w) { return secrets.contains(w); });
        if (namesSecrets
            && std::any_of(words.cbegin(), words.cend(), [](const QString& w) { return keeping.contains(w); }))
            return true;
    }
    return false;
}

QStringList identitiesOf(const DesktopEntryFacts& entry)
{
    QStringList ids{entry.id};
    const auto add = [&ids](const QString& id) {
        if (!id.isEmpty() && !ids.contains(id))
            ids << id;
    };
    if (entry.fromSnap) {
        const qsizetype split = entry.id.indexOf(u'_');
        if (split > 0) {
            add(entry.id.mid(split + 1));
            add(entry.id.left(split));
        }
    }
    add(entry.startupWMClass);
    add(entry.startupWMClass.toLower());
    if (ownsItsProgram(entry)) {
        add(entry.executable);
        add(entry.executable.toLower());
    }
    return ids;
}

QList<InstalledPasswordManager> installed(const std::vector<DesktopEntryFacts>& entries)
{
    const auto knownAs = [](const QStringList& ids) {
        return std::find_if(
            linuxPasswordManagers().cbegin(), linuxPasswordManagers().cend(), [&](const PasswordManagerIds& manager) {
                return std::any_of(
                    ids.cbegin(), ids.cend(), [&](const QString& id) { return manager.ids.contains(id); });
            });
    };
    // A program another installed application starts, or is named by, is not the manager's alone: its
    // other windows must not be ignored with it.
    QSet<QString> others;
    for (const DesktopEntryFacts& entry : entries) {
        if (knownAs(identitiesOf(entry)) != linuxPasswordManagers().cend() || describesPasswordManager(entry))
            continue;
        others << entry.id << entry.executable << entry.executable.toLower();
    }
    QList<InstalledPasswordManager> found;
    for (const DesktopEntryFacts& entry : entries) {
        QStringList ids = identitiesOf(entry);
        const auto known = knownAs(ids);
        InstalledPasswordManager manager;
        if (known != linuxPasswordManagers().cend()) {
            manager = {IgnoredApp{known->ids.front(), known->name}, known->ids};
        } else if (describesPasswordManager(entry)) {
            manager = {IgnoredApp{entry.id, entry.name.isEmpty() ? entry.id : entry.name}, {}};
        } else {
            continue;
        }
        ids.removeIf([&](const QString& id) {
            return id != entry.id && !manager.identities.contains(id) && others.contains(id)
                && id.compare(entry.executable, Qt::CaseInsensitive) == 0;
        });
        // A program packaged twice (a Debian package and a Snap) is one manager under both ids.
        const auto same = std::find_if(found.begin(), found.end(),
            [&](const InstalledPasswordManager& m) { return m.app.bundleID == manager.app.bundleID; });
        InstalledPasswordManager& into = same != found.end() ? *same : found.emplace_back(manager);
        for (const QString& id : ids)
            if (!into.identities.contains(id))
                into.identities << id;
    }
    return found;
}

} // namespace gloamer::PasswordManagers
