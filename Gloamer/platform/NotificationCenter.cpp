#include "platform/NotificationCenter.h"

namespace gloamer {

NotificationObservation::NotificationObservation(std::shared_ptr<detail::ObservationState> state)
    : m_state(std::move(state))
{
}

NotificationObservation::~NotificationObservation()
{
    end();
}

NotificationObservation::NotificationObservation(NotificationObservation&& other) noexcept
    : m_state(std::move(other.m_state))
{
}

NotificationObservation& NotificationObservation::operator=(NotificationObservation&& other) noexcept
{
    if (this != &other) {
        end();
        m_state = std::move(other.m_state);
    }
    return *this;
}

void NotificationObservation::end()
{
    if (m_state) {
        m_state->active.store(false);
        m_state.reset();
    }
}

bool NotificationObservation::isActive() const
{
    return m_state && m_state->active.load();
}

bool NotificationCenter::Observer::isLive() const
{
    return state->active.load() && (!hasContext || !context.isNull());
}

NotificationCenter::NotificationCenter() = default;
NotificationCenter::~NotificationCenter() = default;

void NotificationCenter::post(const QString& name, QObject* sender, const QVariantMap& userInfo)
{
    struct Delivery {
        std::shared_ptr<Handler> handler;
        std::shared_ptr<detail::ObservationState> state;
        bool hasContext;
        QPointer<QObject> context;
    };
    std::vector<Delivery> deliveries;
    {
        QMutexLocker locker(&m_lock);
        std::erase_if(m_observers, [](const Observer& o) { return !o.isLive(); });
        for (const auto& o : m_observers) {
            if (o.name == name && (!o.sender || o.sender == sender))
                deliveries.push_back({o.handler, o.state, o.hasContext, o.context});
        }
    }
    const Notification notification{name, sender, userInfo};
    // Handlers run outside the lock, and each is checked again just before its turn: an earlier
    // handler may have ended a later observation or destroyed its context.
    for (const auto& d : deliveries) {
        if (!d.state->active.load() || (d.hasContext && d.context.isNull()))
            continue;
        (*d.handler)(notification);
    }
}

NotificationObservation NotificationCenter::observe(
    const QString& name, QObject* context, Handler handler, const QObject* sender)
{
    auto state = std::make_shared<detail::ObservationState>();
    QMutexLocker locker(&m_lock);
    std::erase_if(m_observers, [](const Observer& o) { return !o.isLive(); });
    m_observers.push_back(Observer{name, context != nullptr, QPointer<QObject>(context), sender,
        std::make_shared<Handler>(std::move(handler)), state});
    return NotificationObservation(state);
}

int NotificationCenter::observerCount(const QString& name) const
{
    QMutexLocker locker(&m_lock);
    return int(std::count_if(
        m_observers.begin(), m_observers.end(), [&](const Observer& o) { return o.name == name && o.isLive(); }));
}

} // namespace gloamer
