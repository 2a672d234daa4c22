// A field's reading asks an element for many small things; each is a round trip, so they are sent
// together, for one element or several, and their answers fill the turn's memos.
#include "platform/linux/LiveAccessibility.h"

#include "platform/linux/AtspiHandles.h"
#include "platform/linux/PendingReply.h"

#include <memory>
#include <vector>

namespace gloamer {

using namespace atspi;

// The requests of one element's batch, sent and not yet answered; those never sent answer nothing.
struct NodeRequests {
    FieldNode node;
    // A reference of its own: a wait that serves the event loop may see the application go.
    Ref<AtspiAccessible> accessible;
    PendingReply role, name, childCount, state, description, id, attributes, relations;
};

std::unique_ptr<NodeRequests> LiveAccessibility::askNode(const FieldNode& node, AtspiAccessible* accessible)
{
    if (m_fetchedMemo.contains(node))
        return nullptr;
    DBusConnection* connection = connectionOf(accessible);
    if (!connection)
        return nullptr;
    m_fetchedMemo.insert(node);
    forgetTurnMemo();
    auto asked = std::make_unique<NodeRequests>();
    asked->node = node;
    asked->accessible = hold(accessible);
    // What libatspi keeps itself (applications that publish their tree) costs no round trip.
    if (_atspi_accessible_test_cache(accessible, ATSPI_CACHE_ROLE)) {
        m_roleMemo.insert(node, int(atspi_accessible_get_role(accessible, nullptr)));
        return asked;
    }
    const char* properties = "org.freedesktop.DBus.Properties";
    asked->role = PendingReply(connection, accessible, ATSPI_DBUS_INTERFACE_ACCESSIBLE, "GetRole");
    asked->name = PendingReply(connection, accessible, properties, "Get", [](DBusMessage* m) { propertyName(m, "Name"); });
    asked->childCount = PendingReply(
        connection, accessible, properties, "Get", [](DBusMessage* m) { propertyName(m, "ChildCount"); });
    return asked;
}

// What only a field's reading needs: asked of fields alone, as some applications answer them slowly
// for large containers (a browser's document).
void LiveAccessibility::askDetails(NodeRequests& asked)
{
    const auto role = m_roleMemo.constFind(asked.node);
    if (role == m_roleMemo.constEnd() || !isFieldRole(*role))
        return;
    AtspiAccessible* accessible = asked.accessible.get();
    DBusConnection* connection = connectionOf(accessible);
    const char* properties = "org.freedesktop.DBus.Properties";
    asked.state = PendingReply(connection, accessible, ATSPI_DBUS_INTERFACE_ACCESSIBLE, "GetState");
    asked.description = PendingReply(
        connection, accessible, properties, "Get", [](DBusMessage* m) { propertyName(m, "Description"); });
    asked.id = PendingReply(
        connection, accessible, properties, "Get", [](DBusMessage* m) { propertyName(m, "AccessibleId"); });
    asked.attributes = PendingReply(connection, accessible, ATSPI_DBUS_INTERFACE_ACCESSIBLE, "GetAttributes");
    asked.relations = PendingReply(connection, accessible, ATSPI_DBUS_INTERFACE_ACCESSIBLE, "GetRelationSet");
}

void LiveAccessibility::fetchNode(const FieldNode& node, AtspiAccessible* accessible, int* error)
{
    *error = AXError::success;
    std::unique_ptr<NodeRequests> asked = askNode(node, accessible);
    if (!asked)
        return;
    takeNode(*asked, error);
    if (*error == AXError::cannotComplete)
        return;
    askDetails(*asked);
    takeNode(*asked, error);
}

void LiveAccessibility::fetchRoleAndState(const FieldNode& node, AtspiAccessible* accessible, int* error)
{
    *error = AXError::success;
    // Where libatspi keeps the role it keeps the states too: the usual road costs no more.
    if (m_fetchedMemo.contains(node) || (m_roleMemo.contains(node) && m_stateMemo.contains(node))
        || _atspi_accessible_test_cache(accessible, ATSPI_CACHE_ROLE))
        return;
    askRoleAndState(node, accessible, error);
}

void LiveAccessibility::askRoleAndState(const FieldNode& node, AtspiAccessible* accessible, int* error)
{
    DBusConnection* connection = connectionOf(accessible);
    if (!connection)
        return;
    NodeRequests asked;
    asked.node = node;
    asked.accessible = hold(accessible);
    if (!m_roleMemo.contains(node))
        asked.role = PendingReply(connection, accessible, ATSPI_DBUS_INTERFACE_ACCESSIBLE, "GetRole");
    if (!m_stateMemo.contains(node))
        asked.state = PendingReply(connection, accessible, ATSPI_DBUS_INTERFACE_ACCESSIBLE, "GetState");
    forgetTurnMemo();
    takeNode(asked, error);
}

void LiveAccessibility::fetchNodes(const std::vector<FieldNode>& nodes)
{
    std::vector<std::unique_ptr<NodeRequests>> asked;
    for (const FieldNode& node : nodes) {
        if (AtspiAccessible* accessible = resolve(node)) {
            if (auto requests = askNode(node, accessible))
                asked.push_back(std::move(requests));
        }
    }
    // Roles first, then the fields' details, each round asked of every element before any answer.
    for (int round = 0; round < 2; ++round) {
        for (auto& requests : asked) {
            if (round == 1)
                askDetails(*requests);
        }
        for (auto& requests : asked) {
            int error = AXError::success;
            takeNode(*requests, &error);
            if (error == AXError::cannotComplete)
                return; // the rest are cancelled; their readers ask again and meet the same silence
        }
    }
}

void LiveAccessibility::takeNode(NodeRequests& asked, int* error)
{
    *error = AXError::success;
    const FieldNode& node = asked.node;
    int code = AXError::success;
    if (DBusMessage* reply = asked.role.take(&code, m_wait.get())) {
        dbus_uint32_t value = 0;
        if (dbus_message_get_args(reply, nullptr, DBUS_TYPE_UINT32, &value, DBUS_TYPE_INVALID))
            m_roleMemo.insert(node, int(value));
        dbus_message_unref(reply);
    } else if (code == AXError::cannotComplete) {
        // The rest would only wait as long again.
        *error = code;
        return;
    }
    if (DBusMessage* reply = asked.state.take(&code, m_wait.get())) {
        DBusMessageIter iter;
        DBusMessageIter words;
        if (dbus_message_iter_init(reply, &iter) && dbus_message_iter_get_arg_type(&iter) == DBUS_TYPE_ARRAY) {
            quint64 bits = 0;
            int index = 0;
            dbus_message_iter_recurse(&iter, &words);
            while (index < 2 && dbus_message_iter_get_arg_type(&words) == DBUS_TYPE_UINT32) {
                dbus_uint32_t word = 0;
                dbus_message_iter_get_basic(&words, &word);
                bits |= quint64(word) << (32 * index++);
                dbus_message_iter_next(&words);
            }
            m_stateMemo.insert(node, bits);
        }
        dbus_message_unref(reply);
    }
    if (DBusMessage* reply = asked.name.take(&code, m_wait.get())) {
        if (const auto text = variantText(reply))
            m_nameMemo.insert(node, *text);
        dbus_message_unref(reply);
    }
    if (DBusMessage* reply = asked.description.take(&code, m_wait.get())) {
        if (const auto text = variantText(reply))
            m_descriptionMemo.insert(node, *text);
        dbus_message_unref(reply);
    }
    if (DBusMessage* reply = asked.id.take(&code, m_wait.get())) {
        if (const auto text = variantText(reply))
            m_idMemo.insert(node, *text);
        dbus_message_unref(reply);
    }
    if (DBusMessage* reply = asked.childCount.take(&code, m_wait.get())) {
        if (const auto count = variantInt(reply))
            m_childCountMemo.insert(node, *count);
        dbus_message_unref(reply);
    }
    if (DBusMessage* reply = asked.attributes.take(&code, m_wait.get())) {
        DBusMessageIter iter;
        DBusMessageIter entries;
        if (dbus_message_iter_init(reply, &iter) && dbus_message_iter_get_arg_type(&iter) == DBUS_TYPE_ARRAY) {
            QHash<QString, QString> table;
            dbus_message_iter_recurse(&iter, &entries);
            while (dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY) {
                DBusMessageIter entry;
                dbus_message_iter_recurse(&entries, &entry);
                const char* key = nullptr;
                const char* value = nullptr;
                if (dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_STRING) {
                    dbus_message_iter_get_basic(&entry, &key);
                    dbus_message_iter_next(&entry);
                    if (dbus_message_iter_get_arg_type(&entry) == DBUS_TYPE_STRING)
                        dbus_message_iter_get_basic(&entry, &value);
                }
                if (key && value)
                    table.insert(QString::fromUtf8(key), QString::fromUtf8(value));
                dbus_message_iter_next(&entries);
            }
            m_attributeMemo.insert(node, table);
        }
        dbus_message_unref(reply);
    }
    if (DBusMessage* reply = asked.relations.take(&code, m_wait.get())) {
        DBusMessageIter iter;
        DBusMessageIter set;
        if (dbus_message_iter_init(reply, &iter) && dbus_message_iter_get_arg_type(&iter) == DBUS_TYPE_ARRAY) {
            std::optional<FieldNode> label;
            dbus_message_iter_recurse(&iter, &set);
            while (!label && dbus_message_iter_get_arg_type(&set) == DBUS_TYPE_STRUCT) {
                DBusMessageIter relation;
                dbus_message_iter_recurse(&set, &relation);
                dbus_uint32_t type = 0;
                if (dbus_message_iter_get_arg_type(&relation) == DBUS_TYPE_UINT32) {
                    dbus_message_iter_get_basic(&relation, &type);
                    dbus_message_iter_next(&relation);
                }
                if (type == ATSPI_RELATION_LABELLED_BY && dbus_message_iter_get_arg_type(&relation) == DBUS_TYPE_ARRAY) {
                    DBusMessageIter targets;
                    dbus_message_iter_recurse(&relation, &targets);
                    if (dbus_message_iter_get_arg_type(&targets) == DBUS_TYPE_STRUCT) {
                        DBusMessageIter reference;
                        dbus_message_iter_recurse(&targets, &reference);
                        const char* bus = nullptr;
                        const char* path = nullptr;
                        dbus_message_iter_get_basic(&reference, &bus);
                        dbus_message_iter_next(&reference);
                        dbus_message_iter_get_basic(&reference, &path);
                        if (bus && path) {
                            if (Ref<AtspiAccessible> target{accessibleNamed(bus, path)})
                                label = remember(target.get());
                        }
                    }
                }
                dbus_message_iter_next(&set);
            }
            m_labelMemo.insert(node, label);
        }
        dbus_message_unref(reply);
    }
}

} // namespace gloamer
