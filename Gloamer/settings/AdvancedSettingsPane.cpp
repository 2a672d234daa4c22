#include "settings/AdvancedSettingsPane.h"

#include "settings/SettingsRow.h"
#include "settings/SettingsSection.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>
#include <QVBoxLayout>

namespace gloamer {

AdvancedSettingsPane::AdvancedSettingsPane(
    const SettingsPaneContext& context, SettingsFormat::BuildFacts build, QWidget* parent)
    : SettingsPaneView(context, parent), m_build(std::move(build))
{
    if (NotificationCenter* notifications = environment().notifications) {
        m_willShow = notifications->observe(
            AppNotification::settingsWillShow, this, [this](const Notification&) { refreshStorage(); });
        m_reloaded = notifications->observe(
            AppNotification::dataStoresReloaded, this, [this](const Notification&) { refreshStorage(); });
    }
    rebuild();
    refreshStorage();
}

void AdvancedSettingsPane::reappeared()
{
    // The size shown last stays until the new measurement arrives, rather than a moment of "Zero KB".
    refreshStorage();
}

void AdvancedSettingsPane::refreshStorage()
{
    const auto measure = environment().measureDataDirectory;
    // A pane kept out of sight measures when it is back on screen.
    if (!measure || isParked())
        return;
    const int generation = ++m_generation;
    QPointer<AdvancedSettingsPane> self(this);
    QThreadPool::globalInstance()->start([self, generation, measure] {
        const qint64 bytes = measure();
        QMetaObject::invokeMethod(
            qApp,
            [self, generation, bytes] {
                if (self)
                    self->store(generation, bytes);
            },
            Qt::QueuedConnection);
    });
}

void AdvancedSettingsPane::store(int generation, qint64 bytes)
{
    // Measurements may finish out of order; an older one would show a stale size.
    if (generation < m_storedGeneration)
        return;
    m_storedGeneration = generation;
    const bool changed = bytes != m_storageBytes;
    m_storageBytes = bytes;
    if (changed)
        rebuild();
    emit storageMeasured(bytes);
}

void AdvancedSettingsPane::build(QVBoxLayout& column)
{
    const SettingsEnvironment& env = environment();
    const SettingsLook& look = env.look;
    QWidget* body = column.parentWidget();

    const SettingsActions& actions = env.actions;
    if (actions.exportBackup || actions.importBackup) {
        auto* backup = new SettingsSection(look, QStringLiteral("Backup"), std::nullopt, false, body);
        if (actions.exportBackup)
            backup->addRow(new SettingsRow(look, QStringLiteral("Export backup"),
                QStringLiteral("Everything Gloamer saved on this computer, ") + SettingsFormat::bytes(m_storageBytes)
                    + QStringLiteral(", as a .zip file."),
                settingsButton(QStringLiteral("Export..."), actions.exportBackup)));
        if (actions.importBackup)
            backup->addRow(new SettingsRow(look, QStringLiteral("Import backup"),
                QStringLiteral("Replaces what is here now. A copy of it is saved first."),
                settingsButton(QStringLiteral("Import..."), actions.importBackup)));
        column.addWidget(backup);
    }

    auto* support
        = new SettingsSection(look, QStringLiteral("Support"), SettingsFormat::buildLine(m_build), false, body);
    if (actions.reportBug)
        support->addRow(new SettingsRow(look, QStringLiteral("Report a bug"), std::nullopt,
            settingsButton(QStringLiteral("Report..."), actions.reportBug)));
    if (actions.saveDebugLogs)
        support->addRow(new SettingsRow(look, QStringLiteral("Debug logs"), std::nullopt,
            settingsButton(QStringLiteral("Save to Desktop"), actions.saveDebugLogs)));
    column.addWidget(support);
}

} // namespace gloamer
