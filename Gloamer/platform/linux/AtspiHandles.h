// libatspi hands out GLib objects and reports failures as GErrors; every part of the accessibility
// layer needs to own the one and translate the other the same way, so they are kept together here.
#pragma once

#include "platform/Accessibility.h"

#include <QString>

// libatspi pulls in GLib, whose headers use "signals" as an identifier; Qt's keyword macro must not see it.
#undef signals
#include <atspi/atspi.h>
#define signals Q_SIGNALS

#include <utility>

// libatspi keeps one handle per element; these build or test it from what a batched answer names.
extern "C" AtspiAccessible* _atspi_dbus_return_accessible_from_message(DBusMessage* message);
extern "C" gboolean _atspi_accessible_test_cache(AtspiAccessible* accessible, AtspiCache flag);

namespace gloamer::atspi {

// Frees a GLib-allocated pointer when it goes out of scope.
template <typename T, void (*Free)(T*)> struct GPtr {
    T* p = nullptr;
    GPtr() = default;
    explicit GPtr(T* pointer) : p(pointer) { }
    GPtr(const GPtr&) = delete;
    GPtr& operator=(const GPtr&) = delete;
    GPtr(GPtr&& other) noexcept : p(std::exchange(other.p, nullptr)) { }
    GPtr& operator=(GPtr&& other) noexcept
    {
        std::swap(p, other.p);
        return *this;
    }
    ~GPtr()
    {
        if (p)
            Free(p);
    }
    T* get() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};
template <typename T> void unrefAny(T* object)
{
    g_object_unref(object);
}
inline void freeChars(gchar* text)
{
    g_free(text);
}
inline void unrefTable(GHashTable* table)
{
    g_hash_table_unref(table);
}
inline void freeError(GError* error)
{
    g_error_free(error);
}

using Chars = GPtr<gchar, freeChars>;
using Table = GPtr<GHashTable, unrefTable>;
using Error = GPtr<GError, freeError>;
template <typename T> using Ref = GPtr<T, unrefAny<T>>;

// A reference of the caller's own: a wait that serves the event loop may see the element's
// application go, and the handles kept of it dropped.
inline Ref<AtspiAccessible> hold(AtspiAccessible* accessible)
{
    return Ref<AtspiAccessible>(static_cast<AtspiAccessible*>(g_object_ref(accessible)));
}

// AT-SPI reports failures as D-Bus errors; the readers need the platform-neutral codes.
inline int codeOf(const GError* error)
{
    if (!error)
        return AXError::success;
    const QString message = QString::fromUtf8(error->message);
    if (message.contains(u"NoReply") || message.contains(u"Timeout") || message.contains(u"timed out")
        || message.contains(u"Did not receive a reply"))
        return AXError::cannotComplete;
    if (message.contains(u"UnknownMethod") || message.contains(u"UnknownInterface")
        || message.contains(u"UnknownProperty"))
        return AXError::attributeUnsupported;
    return AXError::invalidElement;
}

inline QString busOf(AtspiAccessible* accessible)
{
    auto* object = reinterpret_cast<AtspiObject*>(accessible);
    return object->app && object->app->bus_name ? QString::fromUtf8(object->app->bus_name) : QString();
}

inline QString pathOf(AtspiAccessible* accessible)
{
    return QString::fromUtf8(reinterpret_cast<AtspiObject*>(accessible)->path);
}

inline bool isTextRole(AtspiRole role)
{
    return role == ATSPI_ROLE_ENTRY || role == ATSPI_ROLE_TEXT || role == ATSPI_ROLE_PASSWORD_TEXT;
}

inline bool isFieldRole(int role)
{
    return isTextRole(AtspiRole(role)) || role == ATSPI_ROLE_COMBO_BOX;
}

inline AccessibilityRead textRead(Chars text, GError* error)
{
    Error owned(error);
    if (error)
        return {{}, codeOf(error)};
    if (!text)
        return {{}, AXError::noValue};
    return {QString::fromUtf8(text.get()), AXError::success};
}

// libatspi's handle for an element an answer names by bus name and path; referenced.
inline AtspiAccessible* accessibleNamed(const char* busName, const char* path)
{
    DBusMessage* carrier = dbus_message_new(DBUS_MESSAGE_TYPE_METHOD_RETURN);
    if (!carrier)
        return nullptr;
    DBusMessageIter iter;
    DBusMessageIter reference;
    dbus_message_iter_init_append(carrier, &iter);
    dbus_message_iter_open_container(&iter, DBUS_TYPE_STRUCT, nullptr, &reference);
    dbus_message_iter_append_basic(&reference, DBUS_TYPE_STRING, &busName);
    dbus_message_iter_append_basic(&reference, DBUS_TYPE_OBJECT_PATH, &path);
    dbus_message_iter_close_container(&iter, &reference);
    return _atspi_dbus_return_accessible_from_message(carrier); // takes the message
}

} // namespace gloamer::atspi
