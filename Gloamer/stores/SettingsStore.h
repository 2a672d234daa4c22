#pragma once

#include "model/IgnoredApp.h"
#include "model/ModuleID.h"
#include "rules/PasswordManagers.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace gloamer {

class DefaultsDomain;

// Every user setting in memory, published to its observers and written straight through to the
// defaults domain on every set (also when unchanged). Unusable stored values read as the defaults;
// nothing is written at start except by the seeding of ignored applications. Main thread only.
class SettingsStore : public QObject {
    Q_OBJECT
public:
    using InstalledCheck = std::function<bool(const QString& bundleID)>;

    // Keys in the defaults domain.
    static inline const QString smartFillKey = QStringLiteral("smartFill.enabled");
    static inline const QString suggestionBubbleKey = QStringLiteral("suggestionBubble.enabled");
    static inline const QString pasteShapingKey = QStringLiteral("pasteShaping.enabled");
    static inline const QString retentionDaysKey = QStringLiteral("history.retentionDays");
    static inline const QString panelOpacityKey = QStringLiteral("panel.opacity");
    static inline const QString monitoringPausedKey = QStringLiteral("privacy.monitoringPaused");
    static inline const QString imageTextRecognitionKey = QStringLiteral("privacy.imageTextRecognition");
    static inline const QString learnFromTypingKey = QStringLiteral("privacy.learnFromTyping");
    static inline const QString ignoredAppsKey = QStringLiteral("privacy.ignoredApps");
    static inline const QString seededIgnoredAppsKey = QStringLiteral("privacy.seededIgnoredApps");
    static inline const QString onboardingDismissedKey = QStringLiteral("onboarding.dismissed");
    static inline const QString lastKnownTrustedKey = QStringLiteral("onboarding.lastKnownTrusted");
    static inline const QString continueAfterMoveKey = QStringLiteral("onboarding.continueAfterMove");

    static constexpr double minPanelOpacity = 0.15;
    static constexpr double maxPanelOpacity = 0.9;

    // `isInstalled` decides which of the default ignored applications are seeded; an empty check
    // counts no application as installed.
    SettingsStore(DefaultsDomain& defaults, InstalledCheck isInstalled, QObject* parent = nullptr);

    bool smartFillEnabled() const { return m_smartFillEnabled; }
    bool suggestionBubbleEnabled() const { return m_suggestionBubbleEnabled; }
    bool pasteShapingEnabled() const { return m_pasteShapingEnabled; }
    bool revealSecrets() const { return m_revealSecrets; }
    int retentionDays() const { return m_retentionDays; }
    double panelOpacity() const { return m_panelOpacity; }
    bool monitoringPaused() const { return m_monitoringPaused; }
    bool imageTextRecognitionEnabled() const { return m_imageTextRecognitionEnabled; }
    bool learnFromTyping() const { return m_learnFromTyping; }
    const QList<IgnoredApp>& ignoredApps() const { return m_ignoredApps; }
    bool onboardingDismissed() const { return m_onboardingDismissed; }
    bool lastKnownTrusted() const { return m_lastKnownTrusted; }
    bool continueGrantAfterMove() const { return m_continueGrantAfterMove; }
    int moduleToggleRevision() const { return m_moduleToggleRevision; }

    void setSmartFillEnabled(bool value);
    void setSuggestionBubbleEnabled(bool value);
    void setPasteShapingEnabled(bool value);
    void setRevealSecrets(bool value); // not stored
    void setRetentionDays(int value);
    void setPanelOpacity(double value); // stored as given, not clamped
    void setMonitoringPaused(bool value);
    void setImageTextRecognitionEnabled(bool value);
    void setLearnFromTyping(bool value);
    void setIgnoredApps(const QList<IgnoredApp>& value);
    void setOnboardingDismissed(bool value);
    void setLastKnownTrusted(bool value);
    void setContinueGrantAfterMove(bool value);
    void setModuleToggleRevision(int value); // not stored

    // Whether a change could not be written to the settings file, so that it is lost at quit; and the
    // last reason why.
    bool hasUnsavedChanges() const;
    QString saveFailure() const { return m_saveFailure; }

    // Case-sensitive, under any of the ids the same application is seen by (identitiesOf, and those of
    // the installed password managers); nothing is never ignored.
    bool isIgnoredApp(const std::optional<QString>& bundleID) const;

    // The password managers installed now, whatever their packaging, each seeded into the list once as
    // the defaults are (a user's removal stands) and ignored under every id its windows arrive with.
    // Given again whenever the installed applications change. Nothing is seeded while the stored list
    // cannot be decoded.
    void setInstalledPasswordManagers(const QList<InstalledPasswordManager>& managers);

    // The stored switch when it reads as a Boolean; otherwise on only for the one available module.
    bool isModuleEnabled(ModuleID id) const;
    // Writes the switch, then raises moduleToggleRevision so the registry re-applies the switches.
    void setModuleEnabled(ModuleID id, bool enabled);
    void setAvailableModules(std::function<QSet<ModuleID>()> available);
    static QString moduleEnabledKey(ModuleID id);

    // The system's password and keyring applications, seeded into the ignored list once each, when
    // installed under any of their ids. The first two are the identifiers other platforms use; the
    // Linux keyring and password managers follow, each by its desktop-entry id.
    static const QList<IgnoredApp>& defaultIgnoredApps();
    // Every id under which the application with this id is seen, this one among them.
    static QStringList identitiesOf(const QString& bundleID);
    static bool persistIgnoredApps(const QList<IgnoredApp>& apps, DefaultsDomain& defaults);
    static QList<IgnoredApp> loadIgnoredApps(
        DefaultsDomain& defaults, const InstalledCheck& isInstalled, bool* unreadable = nullptr);
    static std::pair<QList<IgnoredApp>, QSet<QString>> seedDefaultIgnoredApps(
        QList<IgnoredApp> list, QSet<QString> alreadySeeded, const InstalledCheck& isInstalled);
    // Whether a desktop entry with this id is installed (XDG applications folders, Flatpak's exports).
    static bool isAppInstalled(const QString& bundleID);

    static QByteArray encodeIgnoredApps(const QList<IgnoredApp>& apps);
    static std::optional<QList<IgnoredApp>> decodeIgnoredApps(const QByteArray& data);

signals:
    void smartFillEnabledChanged(bool value);
    void suggestionBubbleEnabledChanged(bool value);
    void pasteShapingEnabledChanged(bool value);
    void revealSecretsChanged(bool value);
    void retentionDaysChanged(int value);
    void panelOpacityChanged(double value);
    void monitoringPausedChanged(bool value);
    void imageTextRecognitionEnabledChanged(bool value);
    void learnFromTypingChanged(bool value);
    void ignoredAppsChanged(const QList<gloamer::IgnoredApp>& value);
    void onboardingDismissedChanged(bool value);
    void lastKnownTrustedChanged(bool value);
    void continueGrantAfterMoveChanged(bool value);
    void moduleToggleRevisionChanged(int value);
    void unsavedChangesChanged(bool unsaved);

private:
    DefaultsDomain& m_defaults;
    bool m_smartFillEnabled = true;
    bool m_suggestionBubbleEnabled = true;
    bool m_pasteShapingEnabled = true;
    bool m_revealSecrets = false;
    int m_retentionDays = 30;
    double m_panelOpacity = 0.5;
    bool m_monitoringPaused = false;
    bool m_imageTextRecognitionEnabled = true;
    bool m_learnFromTyping = true;
    QList<IgnoredApp> m_ignoredApps;
    bool m_ignoredAppsUnreadable = false;
    QList<InstalledPasswordManager> m_installedManagers;
    bool m_onboardingDismissed = false;
    bool m_lastKnownTrusted = false;
    bool m_continueGrantAfterMove = false;
    int m_moduleToggleRevision = 0;
    std::function<QSet<ModuleID>()> m_availableModules;
    QString m_saveFailure;
    bool m_saveFailureLogged = false;
};

} // namespace gloamer
