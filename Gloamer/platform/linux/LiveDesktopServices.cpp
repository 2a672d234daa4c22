#include "platform/linux/LiveDesktopServices.h"

#include "platform/linux/CoreDumps.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace gloamer {

namespace {
void openFolder(const QString& folder)
{
    // Detached: a slow file manager never holds up the main thread.
    CoreDumps::startingOthers(
        [&] { QProcess::startDetached(QStringLiteral("xdg-open"), {QUrl::fromLocalFile(folder).toString()}); });
}

bool isInstalled(const QString& program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}
} // namespace

void LiveDesktopServices::revealFile(const QString& path)
{
    const QString folder = QFileInfo(path).absolutePath();
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        openFolder(folder);
        return;
    }
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"), QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("ShowItems"));
    call << QStringList{QUrl::fromLocalFile(path).toString()} << QString();
    // Asynchronous, so a slow or missing file manager never holds up the main thread.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, [folder](QDBusPendingCallWatcher* finished) {
        if (finished->isError())
            openFolder(folder);
        finished->deleteLater();
    });
}

bool LiveDesktopServices::openURL(const QUrl& url)
{
    if (!isWebLink(url))
        return false;
    // Qt starts the browser (through xdg-open) before it returns.
    bool opened = false;
    CoreDumps::startingOthers([&] { opened = QDesktopServices::openUrl(url); });
    return opened;
}

std::optional<QStringList> LiveDesktopServices::accessibilitySettingsCommand(
    const QString& currentDesktop, const std::function<bool(const QString&)>& installed)
{
    struct Tool {
        const char* desktop;
        QStringList command;
    };
    const Tool tools[] = {
        {"GNOME", {QStringLiteral("gnome-control-center"), QStringLiteral("universal-access")}},
        {"UNITY", {QStringLiteral("gnome-control-center"), QStringLiteral("universal-access")}},
        {"KDE", {QStringLiteral("systemsettings"), QStringLiteral("kcm_access")}},
        {"XFCE", {QStringLiteral("xfce4-accessibility-settings")}},
        {"MATE", {QStringLiteral("mate-at-properties")}},
    };
    for (const QString& name : currentDesktop.split(u':', Qt::SkipEmptyParts))
        for (const Tool& tool : tools)
            if (name.compare(QLatin1String(tool.desktop), Qt::CaseInsensitive) == 0 && installed(tool.command.first()))
                return tool.command;
    return std::nullopt;
}

bool LiveDesktopServices::canOpenAccessibilitySettings() const
{
    return accessibilitySettingsCommand(qEnvironmentVariable("XDG_CURRENT_DESKTOP"), isInstalled).has_value();
}

bool LiveDesktopServices::openAccessibilitySettings()
{
    const auto command = accessibilitySettingsCommand(qEnvironmentVariable("XDG_CURRENT_DESKTOP"), isInstalled);
    if (!command)
        return false;
    bool started = false;
    CoreDumps::startingOthers([&] { started = QProcess::startDetached(command->first(), command->mid(1)); });
    return started;
}

} // namespace gloamer
