// AT-SPI's events arrive while the program waits on the bus, so they are only recorded and announced
// here: focus, window activation and the text changes of the one watched application.
#include "platform/linux/LiveAccessibility.h"

#include "platform/linux/AtspiHandles.h"
#include "platform/linux/PendingReply.h"

#include <utility>

namespace gloamer {

using namespace atspi;

void LiveAccessibility::eventCallback(AtspiEvent* event, void* self)
{
    auto* accessibility = static_cast<LiveAccessibility*>(self);
    const bool nested = std::exchange(accessibility->m_wait->inEvent, true);
    accessibility->onEvent(event);
    accessibility->m_wait->inEvent = nested;
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

// Events arrive during blocking calls too: only record and announce, never call back into AT-SPI.
void LiveAccessibility::onEvent(AtspiEvent* event)
{
    if (!event || !event->source || !event->type)
        return;
    const QByteArray type(event->type);
    const FieldNode node = remember(event->source);
    if (node.isNull())
        return;
    if (type.startsWith("object:state-changed:focused")) {
        if (event->detail1) {
            if (AtspiAccessible* old = m_lastFocused.take(node.busName))
                g_object_unref(old);
            m_lastFocused.insert(node.busName, static_cast<AtspiAccessible*>(g_object_ref(event->source)));
            emit focusGained(node);
        } else {
            emit focusLost(node);
        }
    } else if (type.startsWith("window:activate")) {
        emit windowActivated(node);
    } else if (type.startsWith("object:text-changed")) {
        if (node.busName == m_watchedBus)
            emit valueChanged(node); // what changed is never looked at
    }
}

void LiveAccessibility::registerListeners()
{
    if (m_listening)
        return;
    if (!m_listener)
        m_listener = atspi_event_listener_new(&LiveAccessibility::eventCallback, this, nullptr);
    atspi_event_listener_register(m_listener, "object:state-changed:focused", nullptr);
    atspi_event_listener_register(m_listener, "window:activate", nullptr);
    m_listening = true;
}

void LiveAccessibility::deregisterListeners()
{
    if (!m_listening)
        return;
    atspi_event_listener_deregister(m_listener, "object:state-changed:focused", nullptr);
    atspi_event_listener_deregister(m_listener, "window:activate", nullptr);
    m_listening = false;
}

void LiveAccessibility::startListening()
{
    m_wantListening = true;
    if (m_initialized)
        registerListeners();
}

void LiveAccessibility::stopListening()
{
    m_wantListening = false;
    if (m_initialized)
        deregisterListeners();
}

void LiveAccessibility::watchValueChanges(const QString& busName)
{
    stopWatchingValueChanges();
    if (!ensureInitialized())
        return;
    const auto app = application(busName);
    if (!app)
        return;
    AtspiAccessible* appAccessible = resolve(app->node);
    if (!appAccessible)
        return;
    if (!m_valueListener)
        m_valueListener = atspi_event_listener_new(&LiveAccessibility::eventCallback, this, nullptr);
    // Registered for this one application only, so no other program's keystrokes arrive here.
    if (atspi_event_listener_register_with_app(m_valueListener, "object:text-changed", nullptr, appAccessible, nullptr))
        m_watchedBus = busName;
}

void LiveAccessibility::stopWatchingValueChanges()
{
    if (m_watchedBus.isEmpty())
        return;
    m_watchedBus.clear();
    atspi_event_listener_deregister(m_valueListener, "object:text-changed", nullptr);
}

} // namespace gloamer
