#pragma once

#include "panel/RecentInput.h"

#include <QObject>

#include <optional>

namespace gloamer {

class Scheduler;

// Keeps the latest key press and mouse button press or release of the whole application, through an
// event filter on the application object, installed for the monitor's lifetime. Main thread.
class RecentInputMonitor : public QObject {
    Q_OBJECT
public:
    explicit RecentInputMonitor(Scheduler& scheduler, QObject* parent = nullptr);
    ~RecentInputMonitor() override;

    const std::optional<RecentInput>& latest() const { return m_latest; }
    // eventIsFromInsideApp of the latest input, now.
    bool latestIsFromInsideApp() const;

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Scheduler& m_scheduler;
    std::optional<RecentInput> m_latest;
};

} // namespace gloamer
