#pragma once

#include "platform/Scheduler.h"

#include <QMutex>

#include <cstdint>
#include <vector>

namespace gloamer {

// A manual clock: nothing runs until a test advances it.
class SimulatedScheduler final : public Scheduler {
public:
    // The wall clock starts at `start` (default 2025-01-02T03:04:05Z) and moves with `advance`.
    explicit SimulatedScheduler(QDateTime start = QDateTime());
    ~SimulatedScheduler() override;

    [[nodiscard]] ScheduledTask runAfter(Duration delay, Action action) override;
    [[nodiscard]] ScheduledTask repeatEvery(Duration interval, Action action) override;
    void post(QObject* context, Action action) override;
    using Scheduler::repeatEvery;
    using Scheduler::runAfter;

    QDateTime now() const override;
    Duration uptime() const override;

    // Moves the clock forward, running every action that falls due on the way, in order of due time
    // (ties in order of scheduling). Actions scheduled by actions run too when they fall due in time.
    void advance(Duration by);
    void advance(std::int64_t ms) { advance(Duration(ms)); }
    // Runs what is due now (posted and zero-delay actions) without moving the clock.
    void runDue() { advance(Duration(0)); }
    // Jumps the wall clock without running anything (a clock change, a wake from sleep).
    void setWallClock(const QDateTime& now);
    // Actions still to run (cancelled ones excluded).
    int pendingCount() const;

private:
    struct Entry {
        Duration due;
        std::uint64_t sequence;
        Duration interval; // zero for one-shot
        Action action;
        std::shared_ptr<detail::ScheduledTaskState> state;
    };
    ScheduledTask add(Duration delay, Duration interval, Action action);
    void takePosted();

    Duration m_clock{0};
    QDateTime m_wallOrigin;
    std::uint64_t m_nextSequence = 0;
    std::vector<Entry> m_entries;
    mutable QMutex m_postedLock;
    std::vector<Entry> m_posted;
};

} // namespace gloamer
