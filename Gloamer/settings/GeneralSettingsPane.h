#pragma once

#include "platform/NotificationCenter.h"
#include "platform/UpdateDriver.h"
#include "services/LoginItemManager.h"
#include "settings/SettingsPaneView.h"

#include <optional>
#include <tuple>

namespace gloamer {

class SettingsSwitch;
class StatusBadge;

// Opening at login, the accessibility permission and, when the build updates itself, the update
// switches. It re-reads what the user may change outside the program whenever it is built, whenever the
// window is about to show, and the permission whenever trust changes.
class GeneralSettingsPane : public SettingsPaneView {
    Q_OBJECT
public:
    GeneralSettingsPane(const SettingsPaneContext& context, std::optional<QString> initialLoginError = std::nullopt,
        QWidget* parent = nullptr);

    void refreshFromSystem();
    void changeLogin(bool enabled);
    void changeAutomaticChecks(bool on);
    void changeAutomaticInstalls(bool on);

    bool loginEnabled() const { return m_loginEnabled; }
    const LoginItemManager::Outcome& loginOutcome() const { return m_loginOutcome; }
    std::optional<bool> loginRequested() const { return m_loginRequested; }
    bool accessibilityTrusted() const { return m_accessibilityTrusted; }
    UpdateReminder reminder() const { return m_reminder; }

    static QString approvalFooter() { return QStringLiteral("Approve Gloamer in System Settings > Login Items"); }

protected:
    void build(QVBoxLayout& column) override;
    void reappeared() override;

private:
    void readTrust();
    auto shownState() const
    {
        return std::tuple(m_loginEnabled, m_loginOutcome, m_loginRequested, m_accessibilityTrusted, m_autoChecks,
            m_autoInstalls, m_reminder);
    }
    bool hasUpdates() const;

    bool m_loginEnabled = false;
    LoginItemManager::Outcome m_loginOutcome;
    std::optional<bool> m_loginRequested;
    bool m_accessibilityTrusted = false;
    bool m_autoChecks = false;
    bool m_autoInstalls = false;
    UpdateReminder m_reminder = UpdateReminder::none;
    NotificationObservation m_willShow;
    NotificationObservation m_trustChanged;
};

} // namespace gloamer
