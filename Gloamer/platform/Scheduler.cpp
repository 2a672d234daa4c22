#include "platform/Scheduler.h"

namespace gloamer {

ScheduledTask::ScheduledTask(std::shared_ptr<detail::ScheduledTaskState> state) : m_state(std::move(state)) { }

ScheduledTask::~ScheduledTask()
{
    cancel();
}

ScheduledTask::ScheduledTask(ScheduledTask&& other) noexcept : m_state(std::move(other.m_state)) { }

ScheduledTask& ScheduledTask::operator=(ScheduledTask&& other) noexcept
{
    if (this != &other) {
        cancel();
        m_state = std::move(other.m_state);
    }
    return *this;
}

void ScheduledTask::cancel()
{
    if (!m_state)
        return;
    auto state = std::move(m_state);
    state->cancelled.store(true);
    if (state->release && !state->released.exchange(true))
        state->release();
}

bool ScheduledTask::isActive() const
{
    return m_state && !m_state->cancelled.load() && !m_state->finished.load();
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
