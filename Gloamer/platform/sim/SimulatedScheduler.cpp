#include "platform/sim/SimulatedScheduler.h"

#include <QTimeZone>

#include <algorithm>

namespace gloamer {

SimulatedScheduler::SimulatedScheduler(QDateTime start)
    : m_wallOrigin(start.isValid() ? start.toUTC() : QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), QTimeZone::utc()))
{
}

SimulatedScheduler::~SimulatedScheduler() = default;

ScheduledTask SimulatedScheduler::add(Duration delay, Duration interval, Action action)
{
    auto state = makeState();
    m_entries.push_back(
        Entry{m_clock + std::max(delay, Duration(0)), m_nextSequence++, interval, std::move(action), state});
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
    QMutexLocker locker(&m_postedLock);
    m_posted.push_back(Entry{Duration(-1), 0, Duration(0), std::move(guarded), makeState()});
}

void SimulatedScheduler::takePosted()
{
    std::vector<Entry> posted;
    {
        QMutexLocker locker(&m_postedLock);
        posted.swap(m_posted);
    }
    for (auto& entry : posted) {
        entry.due = m_clock;
        entry.sequence = m_nextSequence++;
        m_entries.push_back(std::move(entry));
    }
}

void SimulatedScheduler::advance(Duration by)
{
    const Duration target = m_clock + std::max(by, Duration(0));
    for (;;) {
        takePosted();
        std::erase_if(m_entries, [](const Entry& e) { return e.state->cancelled.load(); });
        auto next = std::min_element(m_entries.begin(), m_entries.end(),
            [](const Entry& a, const Entry& b) { return a.due != b.due ? a.due < b.due : a.sequence < b.sequence; });
        if (next == m_entries.end() || next->due > target)
            break;
        m_clock = std::max(m_clock, next->due);
        Action action;
        std::shared_ptr<detail::ScheduledTaskState> state = next->state;
        if (next->interval > Duration(0)) {
            action = next->action;
            next->due += next->interval;
            next->sequence = m_nextSequence++;
        } else {
            action = std::move(next->action);
            state->finished.store(true);
            m_entries.erase(next);
        }
        action(); // may add or cancel entries; nothing above holds an iterator across it
    }
    m_clock = target;
}

void SimulatedScheduler::setWallClock(const QDateTime& now)
{
    m_wallOrigin = now.toUTC().addMSecs(-m_clock.count());
}

int SimulatedScheduler::pendingCount() const
{
    QMutexLocker locker(&m_postedLock);
    return int(std::count_if(m_entries.begin(), m_entries.end(), [](const Entry& e) {
        return !e.state->cancelled.load();
    }) + m_posted.size());
}

QDateTime SimulatedScheduler::now() const
{
    return m_wallOrigin.addMSecs(m_clock.count());
}

Scheduler::Duration SimulatedScheduler::uptime() const
{
    return m_clock;
}

} // namespace gloamer
