#pragma once

#include <QDateTime>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>

namespace gloamer {

namespace detail {
// Shared between a scheduler and the handle of one of its tasks, so that either may go first.
struct ScheduledTaskState {
    std::atomic<bool> cancelled{false};
    std::atomic<bool> finished{false};
    // Frees what the scheduler holds for the task (a timer); called at most once, on cancel.
    std::function<void()> release;
    std::atomic<bool> released{false};
};
} // namespace detail

// Owns one scheduled action. Destroying or replacing the handle cancels the action, so an owner that
// keeps its pending work in members can never be called back after it is gone.
class ScheduledTask {
public:
    ScheduledTask() = default;
    explicit ScheduledTask(std::shared_ptr<detail::ScheduledTaskState> state);
    ~ScheduledTask();

    ScheduledTask(ScheduledTask&& other) noexcept;
    ScheduledTask& operator=(ScheduledTask&& other) noexcept;
    ScheduledTask(const ScheduledTask&) = delete;
    ScheduledTask& operator=(const ScheduledTask&) = delete;

    // Stops the action from running (again). Safe to call more than once and from inside the action.
    void cancel();
    // True while the action is still to run: not cancelled and, for a one-shot action, not yet run.
    bool isActive() const;

private:
    std::shared_ptr<detail::ScheduledTaskState> m_state;
};

// Every timer, debounce and "later on the main thread" goes through this, so tests can drive time.
class Scheduler {
public:
    using Action = std::function<void()>;
    using Duration = std::chrono::milliseconds;

    virtual ~Scheduler();

    // Runs `action` once on the main thread after `delay` (zero: at the next turn of the event loop).
    [[nodiscard]] virtual ScheduledTask runAfter(Duration delay, Action action) = 0;
    // Runs `action` on the main thread every `interval` until cancelled. The first run is one interval
    // from now. An interval below one millisecond counts as one millisecond.
    [[nodiscard]] virtual ScheduledTask repeatEvery(Duration interval, Action action) = 0;
    // Fire-and-forget hand-over to the main thread, callable from any thread; runs at the next turn of
    // the main loop and is dropped when `context` is destroyed first.
    virtual void post(QObject* context, Action action) = 0;

    // The same, skipped when `context` has been destroyed by the time the action is due.
    [[nodiscard]] ScheduledTask runAfter(Duration delay, QObject* context, Action action);
    [[nodiscard]] ScheduledTask repeatEvery(Duration interval, QObject* context, Action action);

    // Wall-clock time, UTC.
    virtual QDateTime now() const = 0;
    // Monotonic time since an arbitrary origin, for measuring intervals.
    virtual Duration uptime() const = 0;
    // Time since the machine started, suspends included: against it, a step of the wall clock (set
    // right, or wrong) tells from time that passed. The uptime where the platform has nothing better.
    virtual Duration sinceBoot() const { return uptime(); }

protected:
    static std::shared_ptr<detail::ScheduledTaskState> makeState();
    static ScheduledTask makeTask(std::shared_ptr<detail::ScheduledTaskState> state);
};

} // namespace gloamer
