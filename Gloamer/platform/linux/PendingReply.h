// Requests sent straight over an application's own connection, so that many can be in flight at once
// and a wait can keep the program's event loop turning; libatspi's calls ask one thing at a time.
#pragma once

#include "platform/linux/AtspiHandles.h"
#include "platform/linux/LiveAccessibility.h"

#include <chrono>
#include <functional>
#include <optional>
#include <utility>

namespace gloamer {

// What runs while an answer is awaited, when a caller asked for it. A wait that starts inside it
// blocks plainly, so the event loop is entered at most once deeper for it.
struct ReplyWait {
    std::function<void()> serve;
    bool serving = false;
    // An event's handler runs inside a dispatch of its connection, which must not be dispatched again.
    bool inEvent = false;
};

namespace atspi {

// How long one wait for an answer blocks between two turns of the event loop it serves.
constexpr int servedWaitSliceMs = 4;

// One request of a batch: sent at once, its answer awaited later.
class PendingReply {
public:
    PendingReply() = default;
    PendingReply(DBusConnection* connection, AtspiAccessible* accessible, const char* interface, const char* method,
        const std::function<void(DBusMessage*)>& arguments = {})
    {
        auto* object = reinterpret_cast<AtspiObject*>(accessible);
        DBusMessage* message = dbus_message_new_method_call(object->app->bus_name, object->path, interface, method);
        if (!message)
            return;
        if (arguments)
            arguments(message);
        if (!dbus_connection_send_with_reply(
                connection, message, &m_call, int(LiveAccessibility::callTimeout.count())))
            m_call = nullptr;
        dbus_message_unref(message);
        if (m_call)
            m_connection = dbus_connection_ref(connection);
    }
    PendingReply(const PendingReply&) = delete;
    PendingReply& operator=(const PendingReply&) = delete;
    PendingReply(PendingReply&& other) noexcept
        : m_call(std::exchange(other.m_call, nullptr)), m_connection(std::exchange(other.m_connection, nullptr))
    {
    }
    PendingReply& operator=(PendingReply&& other) noexcept
    {
        std::swap(m_call, other.m_call);
        std::swap(m_connection, other.m_connection);
        return *this;
    }
    ~PendingReply()
    {
        if (m_call) {
            dbus_pending_call_cancel(m_call);
            dbus_pending_call_unref(m_call);
        }
        if (m_connection)
            dbus_connection_unref(m_connection);
    }

    // The answer (owned by the caller), nullptr when none could be had; `code` says how it went.
    // With `wait` serving, the event loop keeps turning until the answer is in.
    DBusMessage* take(int* code, ReplyWait* wait = nullptr)
    {
        if (!m_call) {
            *code = AXError::invalidElement; // the connection is gone
            return nullptr;
        }
        if (wait && wait->serve && !wait->serving && !wait->inEvent)
            awaitServing(*wait);
        dbus_pending_call_block(m_call);
        DBusMessage* reply = dbus_pending_call_steal_reply(m_call);
        dbus_pending_call_unref(std::exchange(m_call, nullptr));
        *code = codeOfReply(reply);
        if (*code != AXError::success) {
            if (reply)
                dbus_message_unref(reply);
            return nullptr;
        }
        return reply;
    }

private:
    // Turns the event loop and reads the connection in turn until the answer is in or the call's own
    // time-out has passed; the block that follows then returns at once, with the answer or the
    // time-out's error.
    void awaitServing(ReplyWait& wait)
    {
        using Clock = std::chrono::steady_clock;
        const auto giveUp = Clock::now() + LiveAccessibility::callTimeout + std::chrono::milliseconds(50);
        // A quick answer is taken before the loop is served at all.
        while (!dbus_pending_call_get_completed(m_call) && Clock::now() < giveUp) {
            if (!dbus_connection_read_write_dispatch(m_connection, servedWaitSliceMs))
                break; // disconnected: the block answers at once
            if (dbus_pending_call_get_completed(m_call))
                break;
            wait.serving = true;
            wait.serve();
            wait.serving = false;
        }
    }

    static int codeOfReply(DBusMessage* reply)
    {
        if (!reply)
            return AXError::cannotComplete;
        if (dbus_message_get_type(reply) != DBUS_MESSAGE_TYPE_ERROR)
            return AXError::success;
        const QByteArray name(dbus_message_get_error_name(reply));
        if (name.endsWith(".NoReply") || name.endsWith(".Timeout") || name.endsWith(".TimedOut"))
            return AXError::cannotComplete;
        // GTK 4 answers NotSupported for the methods it leaves out (GrabFocus among them).
        if (name.endsWith(".UnknownMethod") || name.endsWith(".UnknownInterface") || name.endsWith(".UnknownProperty")
            || name.endsWith(".NotSupported"))
            return AXError::attributeUnsupported;
        return AXError::invalidElement;
    }

    DBusPendingCall* m_call = nullptr;
    DBusConnection* m_connection = nullptr;
};

inline void propertyName(
    DBusMessage* message, const char* name, const char* interface = ATSPI_DBUS_INTERFACE_ACCESSIBLE)
{
    dbus_message_append_args(message, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
}

// Opens a property answer's value; false when there is none or it is not of `type`.
inline bool openVariant(DBusMessage* reply, int type, DBusMessageIter* value)
{
    DBusMessageIter iter;
    if (!reply || !dbus_message_iter_init(reply, &iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_VARIANT)
        return false;
    dbus_message_iter_recurse(&iter, value);
    return dbus_message_iter_get_arg_type(value) == type;
}

// A property answer's text, or nothing when the answer holds none.
inline std::optional<QString> variantText(DBusMessage* reply)
{
    DBusMessageIter variant;
    if (!openVariant(reply, DBUS_TYPE_STRING, &variant))
        return std::nullopt;
    const char* text = nullptr;
    dbus_message_iter_get_basic(&variant, &text);
    return QString::fromUtf8(text ? text : "");
}

inline std::optional<int> variantInt(DBusMessage* reply)
{
    DBusMessageIter variant;
    if (!openVariant(reply, DBUS_TYPE_INT32, &variant))
        return std::nullopt;
    dbus_int32_t value = 0;
    dbus_message_iter_get_basic(&variant, &value);
    return int(value);
}

inline DBusConnection* connectionOf(AtspiAccessible* accessible)
{
    auto* object = reinterpret_cast<AtspiObject*>(accessible);
    return object->app && object->app->bus_name ? object->app->bus : nullptr;
}

// One request, awaited as a batch's are (serving the event loop when `wait` asks for it); `parse`
// reads the answer, or nullptr when none came (`code` says why).
template <typename Parse>
auto askOne(AtspiAccessible* accessible, const char* interface, const char* method,
    const std::function<void(DBusMessage*)>& arguments, ReplyWait* wait, int* code, const Parse& parse)
    -> decltype(parse(nullptr))
{
    DBusConnection* connection = connectionOf(accessible);
    if (!connection) {
        *code = AXError::invalidElement;
        return parse(nullptr);
    }
    DBusMessage* reply = PendingReply(connection, accessible, interface, method, arguments).take(code, wait);
    auto value = parse(reply);
    if (reply)
        dbus_message_unref(reply);
    return value;
}

// One property of one of the element's interfaces, asked as askOne asks.
template <typename Parse>
auto askProperty(AtspiAccessible* accessible, const char* interface, const char* name, ReplyWait* wait, int* code,
    const Parse& parse) -> decltype(parse(nullptr))
{
    return askOne(
        accessible, "org.freedesktop.DBus.Properties", "Get",
        [interface, name](DBusMessage* m) { propertyName(m, name, interface); }, wait, code, parse);
}

// The text of a "Get" answer whose value is a string, or of a method's single string.
inline std::optional<QString> replyText(DBusMessage* reply)
{
    const char* text = nullptr;
    if (reply && dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID) && text)
        return QString::fromUtf8(text);
    return std::nullopt;
}

} // namespace atspi

} // namespace gloamer
