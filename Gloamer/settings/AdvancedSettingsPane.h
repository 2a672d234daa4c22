#pragma once

#include "platform/NotificationCenter.h"
#include "settings/SettingsFormat.h"
#include "settings/SettingsPaneView.h"

namespace gloamer {

// Backups, bug reports, the debug log, and which build runs. The size of the data folder is measured
// on a worker whenever the pane comes on screen, the window is about to show, or an import replaced the
// data (the last two wait while the pane is out of sight).
class AdvancedSettingsPane : public SettingsPaneView {
    Q_OBJECT
public:
    explicit AdvancedSettingsPane(const SettingsPaneContext& context,
        SettingsFormat::BuildFacts build = SettingsFormat::currentBuild(), QWidget* parent = nullptr);

    void refreshStorage();
    qint64 storageBytes() const { return m_storageBytes; }
    // Measurements started so far, and the last one stored.
    int measurementsStarted() const { return m_generation; }
    int measurementStored() const { return m_storedGeneration; }

signals:
    void storageMeasured(qint64 bytes);

protected:
    void reappeared() override;
    void build(QVBoxLayout& column) override;

private:
    void store(int generation, qint64 bytes);

    SettingsFormat::BuildFacts m_build;
    qint64 m_storageBytes = 0;
    int m_generation = 0;
    int m_storedGeneration = 0;
    NotificationObservation m_willShow;
    NotificationObservation m_reloaded;
};

} // namespace gloamer
