#pragma once

#include "platform/Scheduler.h"

#include <QObject>

namespace gloamer {

// Scheduler over QTimer on the thread that created it (the main thread).
class LiveScheduler final : public QObject, public Scheduler {
    Q_OBJECT
public:
    explicit LiveScheduler(QObject* parent = nullptr);
    ~LiveScheduler() override;

    [[nodiscard]] ScheduledTask runAfter(Duration delay, Action action) override;
    [[nodiscard]] ScheduledTask repeatEvery(Duration interval, Action action) override;
    void post(QObject* context, Action action) override;
    using Scheduler::repeatEvery;
    using Scheduler::runAfter;

    QDateTime now() const override;
    Duration uptime() const override;
    Duration sinceBoot() const override;

private:
    ScheduledTask start(Duration interval, bool repeating, Action action);
};

} // namespace gloamer
