#include "platform/sim/SimulatedScheduler.h"

#include <QTimeZone>

#include <algorithm>

namespace gloamer {

SimulatedScheduler::SimulatedScheduler(QDateTime start)
    : wallOrigin_(start.isValid() ? start.toUTC()
                                  : QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), QTimeZone::utc()))
{
}

SimulatedScheduler::~SimulatedScheduler() = default;

ScheduledTask SimulatedScheduler::add(Duration delay, Duration interval, Action action)
{
    auto state = makeState();
    entries_.push_back(Entry{clock_ + std::max(delay, Duration(0)), nextSequence_++, interval, std::move(action), state});
    return makeTask(std::move(state));
}

ScheduledTask SimulatedScheduler::runAfter(Duration delay, Action action)
{
    return add(delay, Duration(0), std::move(action));
}

ScheduledTask SimulatedScheduler::repeatEvery(Duration interval, Action action)
{
    interval = std::max(interval, Duration(1));
    return add(interval, interval, std::move(action));
}

void SimulatedScheduler::post(QObject* context, Action action)
{
    auto guarded = [guard = QPointer<QObject>(context), hadContext = context != nullptr, action = std::move(action)] {
        if (hadContext && !guard)
            return;
        action();
    };
    QMutexLocker locker(&postedLock_);
    posted_.push_back(Entry{Duration(-1), 0, Duration(0), std::move(guarded), makeState()});
}

void SimulatedScheduler::takePosted()
{
    std::vector<Entry> posted;
    {
        QMutexLocker locker(&postedLock_);
        posted.swap(posted_);
    }
    for (auto& entry : posted) {
        entry.due = clock_;
        entry.sequence = nextSequence_++;
        entries_.push_back(std::move(entry));
    }
}

void SimulatedScheduler::advance(Duration by)
{
    const Duration target = clock_ + std::max(by, Duration(0));
    for (;;) {
        takePosted();
        std::erase_if(entries_, [](const Entry& e) { return e.state->cancelled.load(); });
        auto next = std::min_element(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
            return a.due != b.due ? a.due < b.due : a.sequence < b.sequence;
        });
        if (next == entries_.end() || next->due > target)
            break;
        clock_ = std::max(clock_, next->due);
        Action action;
        std::shared_ptr<detail::ScheduledTaskState> state = next->state;
        if (next->interval > Duration(0)) {
            action = next->action;
            next->due += next->interval;
            next->sequence = nextSequence_++;
        } else {
            action = std::move(next->action);
            state->finished.store(true);
            entries_.erase(next);
        }
        action(); // may add or cancel entries; nothing above holds an iterator across it
    }
    clock_ = target;
}

void SimulatedScheduler::setWallClock(const QDateTime& now)
{
    wallOrigin_ = now.toUTC().addMSecs(-clock_.count());
}

int SimulatedScheduler::pendingCount() const
{
    QMutexLocker locker(&postedLock_);
    return int(std::count_if(entries_.begin(), entries_.end(), [](const Entry& e) { return !e.state->cancelled.load(); })
               + posted_.size());
}

QDateTime SimulatedScheduler::now() const { return wallOrigin_.addMSecs(clock_.count()); }

Scheduler::Duration SimulatedScheduler::uptime() const { return clock_; }

} // namespace gloamer
