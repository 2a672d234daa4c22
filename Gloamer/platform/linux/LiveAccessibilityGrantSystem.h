#pragma once

#include "platform/AccessibilityGrantSystem.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>

#include <optional>

namespace gloamer {

class AccessibilityTrust;
class Screens;

// The grant on Linux. The permission is one switch for the whole session (org.a11y.Status IsEnabled),
// so there is no per-program entry to reset and no reason to move the program: the "reset" checks
// that the accessibility bus answers at all, the request sets the switch, and where the program lies
// is reported only for the log. No desktop switches accessibility on from its settings at once
// (GNOME has no such page, KDE's starts the screen reader, Xfce's and MATE's wait for the next
// login), so `openPane()` opens nothing and the onboarding shows the command instead. The desktop's
// settings application is not watched.
class LiveAccessibilityGrantSystem final : public AccessibilityGrantSystem {
public:
    // `executablePath` and `homePath` decide the location; `connection` empty: the session bus.
    LiveAccessibilityGrantSystem(AccessibilityTrust& trust, Screens* screens, QString executablePath, QString homePath,
        std::optional<QDBusConnection> connection = std::nullopt);
    ~LiveAccessibilityGrantSystem() override;

    AppLocation location() override;
    void resetEntry(std::function<void(int status)> done) override;
    void prompt(std::function<void(bool accepted)> done) override;
    bool openPane() override { return false; }
    void moveToApplications(std::function<void(MoveOutcome)> done) override;
    void relaunch(const QString&, const std::optional<QString>&) override { }
    bool settingsIsRunning() override { return false; }
    bool settingsIsFrontmost() override { return false; }
    std::optional<QRectF> settingsWindowFrame() override { return std::nullopt; }
    std::vector<QRectF> screenVisibleFrames() override;

    // Installed under /usr, /opt or ~/.local; anywhere else is "elsewhere". Never a location that
    // must move.
    static AppLocation locate(const QString& executablePath, const QString& homePath);

private:
    AccessibilityTrust& m_trust;
    QPointer<Screens> m_screens;
    QString m_executablePath;
    QString m_homePath;
    std::optional<QDBusConnection> m_connection;
    std::optional<AppLocation> m_location;
    // Answers of the worker are delivered through this object, and dropped once it is gone.
    QObject m_receiver;
};

} // namespace gloamer
