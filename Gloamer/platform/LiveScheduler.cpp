#include "platform/LiveScheduler.h"

#include <time.h>

#include <QThread>
#include <QTimer>

#include <chrono>

namespace gloamer {

LiveScheduler::LiveScheduler(QObject* parent) : QObject(parent) { }

LiveScheduler::~LiveScheduler() = default; // child timers go with it; handles only touch shared state

ScheduledTask LiveScheduler::runAfter(Duration delay, Action action)
{
    return start(delay, false, std::move(action));
}

ScheduledTask LiveScheduler::repeatEvery(Duration interval, Action action)
{
    return start(std::max(interval, Duration(1)), true, std::move(action));
}

ScheduledTask LiveScheduler::start(Duration interval, bool repeating, Action action)
{
    auto state = makeState();
    auto fire = [weak = std::weak_ptr(state), repeating, action = std::move(action)]() {
        auto state = weak.lock();
        if (!state || state->cancelled.load())
            return;
        if (!repeating)
            state->finished.store(true);
        action();
    };

    // Timers belong to the scheduler's thread; a call from elsewhere hands the start over to it.
    auto arm = [this, interval, repeating, state, fire = std::move(fire)]() mutable {
        if (state->cancelled.load())
            return;
        // A repeating task is a one-shot timer armed again once its run has returned: a QTimer that
        // repeats counts its next deadline from when the run began, so a run longer than the interval
        // was followed by the next one at once.
        auto* timer = new QTimer(this);
        timer->setSingleShot(true);
        timer->setTimerType(interval < Duration(2000) ? Qt::PreciseTimer : Qt::CoarseTimer);
        QPointer<QTimer> guard(timer);
        state->release = [guard]() {
            if (guard)
                guard->deleteLater();
        };
        connect(
            timer, &QTimer::timeout, this, [timer, guard, repeating, interval, weak = std::weak_ptr(state), fire]() {
                if (!repeating)
                    timer->deleteLater();
                fire();
                const auto state = weak.lock();
                if (repeating && guard && state && !state->cancelled.load())
                    timer->start(interval);
            });
        timer->start(interval);
        if (state->cancelled.load() && !state->released.exchange(true))
            timer->deleteLater();
    };
    if (QThread::currentThread() == thread())
        arm();
    else
        QMetaObject::invokeMethod(this, std::move(arm), Qt::QueuedConnection);
    return makeTask(std::move(state));
}

void LiveScheduler::post(QObject* context, Action action)
{
    QMetaObject::invokeMethod(
        this,
        [guard = QPointer<QObject>(context), hadContext = context != nullptr, action = std::move(action)]() {
            if (hadContext && !guard)
                return;
            action();
        },
        Qt::QueuedConnection);
}

QDateTime LiveScheduler::now() const
{
    return QDateTime::currentDateTimeUtc();
}

Scheduler::Duration LiveScheduler::uptime() const
{
    return std::chrono::duration_cast<Duration>(std::chrono::steady_clock::now().time_since_epoch());
}

Scheduler::Duration LiveScheduler::sinceBoot() const
{
    timespec time{};
    if (::clock_gettime(CLOCK_BOOTTIME, &time) != 0)
        return uptime();
    return Duration(qint64(time.tv_sec) * 1000 + time.tv_nsec / 1000000);
}

} // namespace gloamer
