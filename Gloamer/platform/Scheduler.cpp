#include "platform/Scheduler.h"

namespace gloamer {

ScheduledTask::ScheduledTask(std::shared_ptr<detail::ScheduledTaskState> state) : state_(std::move(state)) {}

ScheduledTask::~ScheduledTask() { cancel(); }

ScheduledTask::ScheduledTask(ScheduledTask&& other) noexcept : state_(std::move(other.state_)) {}

ScheduledTask& ScheduledTask::operator=(ScheduledTask&& other) noexcept
{
    if (this != &other) {
        cancel();
        state_ = std::move(other.state_);
    }
    return *this;
}

void ScheduledTask::cancel()
{
    if (!state_)
        return;
    auto state = std::move(state_);
    state->cancelled.store(true);
    if (state->release && !state->released.exchange(true))
        state->release();
}

bool ScheduledTask::isActive() const
{
    return state_ && !state_->cancelled.load() && !state_->finished.load();
}

Scheduler::~Scheduler() = default;

std::shared_ptr<detail::ScheduledTaskState> Scheduler::makeState()
{
    return std::make_shared<detail::ScheduledTaskState>();
}

ScheduledTask Scheduler::makeTask(std::shared_ptr<detail::ScheduledTaskState> state)
{
    return ScheduledTask(std::move(state));
}

namespace {
Scheduler::Action guarded(QObject* context, Scheduler::Action action)
{
    return [guard = QPointer<QObject>(context), hadContext = context != nullptr, action = std::move(action)] {
        if (hadContext && !guard)
            return;
        action();
    };
}
} // namespace

ScheduledTask Scheduler::runAfter(Duration delay, QObject* context, Action action)
{
    return runAfter(delay, guarded(context, std::move(action)));
}

ScheduledTask Scheduler::repeatEvery(Duration interval, QObject* context, Action action)
{
    return repeatEvery(interval, guarded(context, std::move(action)));
}

} // namespace gloamer
