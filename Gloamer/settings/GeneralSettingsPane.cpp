#include "settings/GeneralSettingsPane.h"

#include "platform/AccessibilitySwitch.h"
#include "platform/AccessibilityTrust.h"
#include "services/AppUpdater.h"
#include "settings/SettingsRow.h"
#include "settings/SettingsSection.h"
#include "settings/SettingsSwitch.h"
#include "settings/StatusBadge.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace gloamer {

GeneralSettingsPane::GeneralSettingsPane(
    const SettingsPaneContext& context, std::optional<QString> initialLoginError, QWidget* parent)
    : SettingsPaneView(context, parent),
      m_loginOutcome(
          initialLoginError ? LoginItemManager::Outcome::failed(*initialLoginError) : LoginItemManager::Outcome::done())
{
    const SettingsEnvironment& env = environment();
    if (env.notifications) {
        m_willShow = env.notifications->observe(AppNotification::settingsWillShow, this, [this](const Notification&) {
            refreshFromSystem();
            rebuild();
        });
        m_trustChanged
            = env.notifications->observe(AppNotification::accessibilityTrustChanged, this, [this](const Notification&) {
                  readTrust();
                  rebuild();
              });
    }
    if (env.trust)
        connect(env.trust, &AccessibilityTrust::trustChanged, this, [this] {
            readTrust();
            rebuild();
        });
    if (env.updater)
        connect(env.updater, &AppUpdater::reminderChanged, this, [this](UpdateReminder reminder) {
            m_reminder = reminder;
            rebuild();
        });
    refreshFromSystem();
    rebuild();
}

void GeneralSettingsPane::reappeared()
{
    // The last change's outcome belongs to the pane's previous time on screen.
    const auto before = shownState();
    m_loginOutcome = LoginItemManager::Outcome::done();
    m_loginRequested.reset();
    refreshFromSystem();
    if (shownState() != before)
        rebuild();
}

void GeneralSettingsPane::readTrust()
{
    const auto& trusted = environment().actions.accessibilityTrusted;
    m_accessibilityTrusted = trusted && trusted();
}

bool GeneralSettingsPane::hasUpdates() const
{
    return environment().updater && environment().updater->hasDriver();
}

void GeneralSettingsPane::refreshFromSystem()
{
    const SettingsEnvironment& env = environment();
    readTrust();
    m_loginEnabled = env.loginItems && LoginItemManager::isEnabled(*env.loginItems);
    m_autoChecks = hasUpdates() && env.updater->automaticallyChecksForUpdates();
    m_autoInstalls = hasUpdates() && env.updater->automaticallyDownloadsUpdates();
    m_reminder = env.updater ? env.updater->reminder() : UpdateReminder::none;
    if (m_loginRequested) {
        if (m_loginEnabled == *m_loginRequested)
            m_loginOutcome = LoginItemManager::Outcome::done();
        if (m_loginOutcome.kind == LoginItemManager::Outcome::Kind::done)
            m_loginRequested.reset();
    }
}

void GeneralSettingsPane::changeLogin(bool enabled)
{
    LoginItemService* service = environment().loginItems;
    if (!service)
        return;
    m_loginOutcome = LoginItemManager::setEnabled(enabled, *service);
    m_loginRequested = enabled;
    // The switch shows what the desktop reports, not what was asked for.
    m_loginEnabled = LoginItemManager::isEnabled(*service);
    rebuild();
}

void GeneralSettingsPane::changeAutomaticChecks(bool on)
{
    if (hasUpdates())
        environment().updater->setAutomaticallyChecksForUpdates(on);
    m_autoChecks = hasUpdates() && environment().updater->automaticallyChecksForUpdates();
    rebuild();
}

void GeneralSettingsPane::changeAutomaticInstalls(bool on)
{
    if (environment().updater)
        UpdatesForwarder{*environment().updater}.setAutomaticInstalls(on);
    m_autoInstalls = hasUpdates() && environment().updater->automaticallyDownloadsUpdates();
    rebuild();
}

void GeneralSettingsPane::build(QVBoxLayout& column)
{
    const SettingsEnvironment& env = environment();
    const SettingsLook& look = env.look;
    QWidget* body = column.parentWidget();

    std::optional<QString> startupFooter;
    bool footerIsError = false;
    switch (m_loginOutcome.kind) {
    case LoginItemManager::Outcome::Kind::done:
        break;
    case LoginItemManager::Outcome::Kind::needsApproval:
        startupFooter = approvalFooter();
        break;
    case LoginItemManager::Outcome::Kind::failed:
        startupFooter = m_loginOutcome.message;
        footerIsError = true;
        break;
    }
    auto* startup = new SettingsSection(look, QStringLiteral("Startup"), startupFooter, footerIsError, body);
    auto* login = new SettingsSwitch(look, QStringLiteral("Open at login"), m_loginEnabled, false, body);
    connect(login, &QAbstractButton::toggled, this, [this](bool on) { changeLogin(on); });
    startup->addRow(new SettingsRow(look, QStringLiteral("Open at login"), std::nullopt, login));
    column.addWidget(startup);

    // Linux has no permission per program: the one switch serves every program of the session, so the
    // group says so, and how to switch it off again, before and after the Allow.
    const QString switchFooter
        = (m_accessibilityTrusted ? QStringLiteral("Accessibility is on for your whole session. ")
                                  : QStringLiteral("Allow switches on accessibility for your whole session. "))
        + QStringLiteral("To switch it off: ") + AccessibilitySwitch::offCommand;
    auto* permissions = new SettingsSection(look, QStringLiteral("Permissions"), switchFooter, false, body);
    auto* status = new QWidget(body);
    auto* statusRow = new QHBoxLayout(status);
    statusRow->setContentsMargins(0, 0, 0, 0);
    statusRow->setSpacing(8);
    statusRow->addWidget(m_accessibilityTrusted
            ? new StatusBadge(look, QStringLiteral("Allowed"), Tone::success, status)
            : new StatusBadge(look, QStringLiteral("Not allowed"), Tone::attention, status));
    if (m_accessibilityTrusted) {
        // Shown only when the desktop has an accessibility settings page to open.
        if (env.actions.openSystemSettings)
            statusRow->addWidget(settingsButton(QStringLiteral("Open Settings..."),
                [open = env.actions.openSystemSettings] { open(QStringLiteral("accessibility")); }));
    } else if (env.actions.allowAccessibility) {
        statusRow->addWidget(settingsButton(QStringLiteral("Allow..."), env.actions.allowAccessibility));
    }
    permissions->addRow(new SettingsRow(look, QStringLiteral("Accessibility"),
        QStringLiteral("Lets Gloamer paste for you and read the field you are filling."), status));
    if (env.actions.showOnboarding)
        permissions->addRow(new SettingsRow(look, QStringLiteral("Setup guide"),
            QStringLiteral("What the permission unlocks, and how Gloamer asks for it."),
            settingsButton(QStringLiteral("Show..."), env.actions.showOnboarding)));
    column.addWidget(permissions);

    if (hasUpdates()) {
        AppUpdater* updater = env.updater;
        auto* updates = new SettingsSection(look, QStringLiteral("Updates"),
            QStringLiteral("Checks about once a day. It downloads one small file from ") + env.updateHost
                + QStringLiteral(" and sends your IP address and the app version, nothing else. A new version "
                                 "installs when you are not using Gloamer."),
            false, body);
        auto* checks = new SettingsSwitch(look, QStringLiteral("Check automatically"), m_autoChecks, false, body);
        connect(checks, &QAbstractButton::toggled, this, [this](bool on) { changeAutomaticChecks(on); });
        updates->addRow(new SettingsRow(look, QStringLiteral("Check automatically"), std::nullopt, checks));
        auto* installs
            = new SettingsSwitch(look, QStringLiteral("Install updates automatically"), m_autoInstalls, false, body);
        connect(installs, &QAbstractButton::toggled, this, [this](bool on) { changeAutomaticInstalls(on); });
        updates->addRow(new SettingsRow(look, QStringLiteral("Install updates automatically"), std::nullopt, installs));
        const auto check = [updater] { updater->checkForUpdates(); };
        if (m_reminder == UpdateReminder::available)
            updates->addRow(new SettingsRow(look, QStringLiteral("Update available: Install and Relaunch"),
                std::nullopt, settingsButton(QStringLiteral("Install..."), check)));
        QPushButton* checkNow = settingsButton(QStringLiteral("Check for Updates..."), check);
        checkNow->setEnabled(updater->canCheckForUpdates());
        updates->addRow(new SettingsRow(look, QStringLiteral("Check for Updates..."), std::nullopt, checkNow));
        column.addWidget(updates);
    }
}

} // namespace gloamer
