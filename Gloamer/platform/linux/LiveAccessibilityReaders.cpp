// One element's basic facts, each taken from the turn's memo when a batch brought it, and asked
// singly (directly or through libatspi) when it did not.
#include "platform/linux/LiveAccessibility.h"

#include "platform/linux/AtspiHandles.h"
#include "platform/linux/PendingReply.h"

namespace gloamer {

using namespace atspi;

int LiveAccessibility::roleOf(const FieldNode& node, AtspiAccessible* accessible, int* error)
{
    const Ref<AtspiAccessible> held = hold(accessible);
    *error = AXError::success;
    if (const auto it = m_roleMemo.constFind(node); it != m_roleMemo.constEnd())
        return *it;
    fetchNode(node, accessible, error);
    if (*error == AXError::cannotComplete)
        return ATSPI_ROLE_INVALID;
    *error = AXError::success;
    if (const auto it = m_roleMemo.constFind(node); it != m_roleMemo.constEnd())
        return *it;
    GError* raw = nullptr;
    const AtspiRole role = atspi_accessible_get_role(accessible, &raw);
    Error owned(raw);
    if (raw) {
        *error = codeOf(raw);
        return ATSPI_ROLE_INVALID;
    }
    forgetTurnMemo();
    m_roleMemo.insert(node, int(role));
    return int(role);
}

bool LiveAccessibility::hasStateNow(const FieldNode& node, AtspiAccessible* accessible, int state)
{
    const Ref<AtspiAccessible> held = hold(accessible);
    auto it = m_stateMemo.constFind(node);
    if (it == m_stateMemo.constEnd()) {
        int error = AXError::success;
        fetchNode(node, accessible, &error);
        it = m_stateMemo.constFind(node);
    }
    if (it == m_stateMemo.constEnd() && !_atspi_accessible_test_cache(accessible, ATSPI_CACHE_STATES)) {
        int error = AXError::success;
        askRoleAndState(node, accessible, &error);
        it = m_stateMemo.constFind(node);
    }
    if (it == m_stateMemo.constEnd()) {
        Ref<AtspiStateSet> states(atspi_accessible_get_state_set(accessible));
        forgetTurnMemo();
        it = m_stateMemo.insert(node, states ? quint64(states.get()->states) : 0);
    }
    return (*it >> state) & 1;
}

QString LiveAccessibility::nameOf(const FieldNode& node, AtspiAccessible* accessible, int* error)
{
    const Ref<AtspiAccessible> held = hold(accessible);
    *error = AXError::success;
    if (const auto it = m_nameMemo.constFind(node); it != m_nameMemo.constEnd())
        return *it;
    fetchNode(node, accessible, error);
    if (*error == AXError::cannotComplete)
        return {};
    *error = AXError::success;
    if (const auto it = m_nameMemo.constFind(node); it != m_nameMemo.constEnd())
        return *it;
    GError* raw = nullptr;
    Chars name(atspi_accessible_get_name(accessible, &raw));
    Error owned(raw);
    if (raw) {
        *error = codeOf(raw);
        return {};
    }
    forgetTurnMemo();
    return *m_nameMemo.insert(node, name ? QString::fromUtf8(name.get()) : QString());
}

QHash<QString, QString> LiveAccessibility::attributesOf(const FieldNode& node, AtspiAccessible* accessible, int* error)
{
    const Ref<AtspiAccessible> held = hold(accessible);
    *error = AXError::success;
    if (const auto it = m_attributeMemo.constFind(node); it != m_attributeMemo.constEnd())
        return *it;
    fetchNode(node, accessible, error);
    if (*error == AXError::cannotComplete)
        return {};
    *error = AXError::success;
    if (const auto it = m_attributeMemo.constFind(node); it != m_attributeMemo.constEnd())
        return *it;
    GError* raw = nullptr;
    Table table(atspi_accessible_get_attributes(accessible, &raw));
    Error owned(raw);
    QHash<QString, QString> attributes;
    if (raw) {
        *error = codeOf(raw);
        return {};
    }
    if (table) {
        GHashTableIter iter;
        gpointer key = nullptr;
        gpointer value = nullptr;
        g_hash_table_iter_init(&iter, table.get());
        while (g_hash_table_iter_next(&iter, &key, &value))
            attributes.insert(
                QString::fromUtf8(static_cast<const char*>(key)), QString::fromUtf8(static_cast<const char*>(value)));
    }
    forgetTurnMemo();
    return *m_attributeMemo.insert(node, attributes);
}

std::optional<FieldNode> LiveAccessibility::labelOf(const FieldNode& node, AtspiAccessible* accessible, int* error)
{
    const Ref<AtspiAccessible> held = hold(accessible);
    *error = AXError::success;
    if (const auto it = m_labelMemo.constFind(node); it != m_labelMemo.constEnd())
        return *it;
    fetchNode(node, accessible, error);
    if (*error == AXError::cannotComplete)
        return std::nullopt;
    *error = AXError::success;
    if (const auto it = m_labelMemo.constFind(node); it != m_labelMemo.constEnd())
        return *it;
    GError* raw = nullptr;
    GArray* relations = atspi_accessible_get_relation_set(accessible, &raw);
    Error owned(raw);
    if (raw) {
        *error = codeOf(raw);
        return std::nullopt;
    }
    std::optional<FieldNode> target;
    for (guint i = 0; relations && i < relations->len; ++i) {
        AtspiRelation* relation = g_array_index(relations, AtspiRelation*, i);
        if (!target && atspi_relation_get_relation_type(relation) == ATSPI_RELATION_LABELLED_BY
            && atspi_relation_get_n_targets(relation) > 0) {
            Ref<AtspiAccessible> labelled(atspi_relation_get_target(relation, 0));
            if (labelled)
                target = remember(labelled.get());
        }
        g_object_unref(relation);
    }
    if (relations)
        g_array_free(relations, TRUE);
    forgetTurnMemo();
    m_labelMemo.insert(node, target);
    return target;
}

std::optional<FieldNode> LiveAccessibility::variantElement(DBusMessage* reply)
{
    DBusMessageIter variant;
    DBusMessageIter reference;
    if (!openVariant(reply, DBUS_TYPE_STRUCT, &variant))
        return std::nullopt;
    dbus_message_iter_recurse(&variant, &reference);
    const char* bus = nullptr;
    const char* path = nullptr;
    if (dbus_message_iter_get_arg_type(&reference) != DBUS_TYPE_STRING)
        return std::nullopt;
    dbus_message_iter_get_basic(&reference, &bus);
    dbus_message_iter_next(&reference);
    if (dbus_message_iter_get_arg_type(&reference) != DBUS_TYPE_OBJECT_PATH)
        return std::nullopt;
    dbus_message_iter_get_basic(&reference, &path);
    if (!bus || !path || !*bus || qstrcmp(path, "/org/a11y/atspi/null") == 0)
        return std::nullopt;
    Ref<AtspiAccessible> element{accessibleNamed(bus, path)};
    if (!element)
        return std::nullopt;
    return remember(element.get());
}

AccessibilityRead LiveAccessibility::textOf(AtspiAccessible* accessible, AtspiText* text)
{
    GError* raw = nullptr;
    if (!connectionOf(accessible)) {
        Chars content(atspi_text_get_text(text, 0, -1, &raw));
        if (!raw && (!content || !*content.get())) {
            // GTK 4.8 answers "to the end" (-1) with nothing: ask again by the character count.
            const gint count = atspi_text_get_character_count(text, &raw);
            if (!raw && count > 0)
                content = Chars(atspi_text_get_text(text, 0, count, &raw));
        }
        return textRead(std::move(content), raw);
    }
    const auto range = [](dbus_int32_t start, dbus_int32_t end) {
        return [start, end](DBusMessage* m) {
            dbus_message_append_args(m, DBUS_TYPE_INT32, &start, DBUS_TYPE_INT32, &end, DBUS_TYPE_INVALID);
        };
    };
    int code = AXError::success;
    std::optional<QString> content
        = askOne(accessible, ATSPI_DBUS_INTERFACE_TEXT, "GetText", range(0, -1), m_wait.get(), &code, replyText);
    if (code != AXError::success)
        return {{}, code};
    if (!content || content->isEmpty()) {
        // GTK 4.8 answers "to the end" (-1) with nothing: ask again by the character count.
        const std::optional<int> count
            = askProperty(accessible, ATSPI_DBUS_INTERFACE_TEXT, "CharacterCount", m_wait.get(), &code, variantInt);
        if (code != AXError::success)
            return {{}, code};
        if (count && *count > 0) {
            content = askOne(
                accessible, ATSPI_DBUS_INTERFACE_TEXT, "GetText", range(0, *count), m_wait.get(), &code, replyText);
            if (code != AXError::success)
                return {{}, code};
        }
    }
    if (!content)
        return {{}, AXError::noValue};
    return {*content, AXError::success};
}

} // namespace gloamer
