// Finding elements by going down the tree: the focused element of an application, its active window
// and an element's children, each level asked at once where the application lets it.
#include "platform/linux/LiveAccessibility.h"

#include "platform/AccessibilityNames.h"
#include "platform/linux/AtspiHandles.h"
#include "platform/linux/PendingReply.h"

#include <algorithm>
#include <vector>

namespace gloamer {

using namespace atspi;

namespace {

constexpr int maxChildrenRead = 1000;
constexpr int focusSearchBudget = 400;
// How far a focused element other than a field is followed up towards its application.
constexpr int maxFocusClimb = 64;
constexpr qsizetype prefetchedChildren = 64;

} // namespace

AccessibilityRead LiveAccessibility::focusedElement(const FieldNode& appNode)
{
    if (AtspiAccessible* last = m_lastFocused.value(appNode.busName, nullptr)) {
        const Ref<AtspiAccessible> held = hold(last); // a focus event may replace it meanwhile
        const FieldNode lastNode = remember(last);
        if (hasStateNow(lastNode, last, ATSPI_STATE_FOCUSED)) {
            if (!outsideItsApplication(lastNode, last, appNode))
                return {lastNode, AXError::success};
            // Thunderbird's windows (Gecko's) keep GTK's own accessible for their native
            // container, under an application object of its own: it says it took the focus each time
            // the window gets the keyboard back, after the page's field did, while the keys still
            // go to that field. The window's own tree says where the focus is.
            // The climb waits on the bus, and events are handled meanwhile: a newer focus event (the
            // field's own) is kept.
            if (m_lastFocused.value(appNode.busName, nullptr) == last)
                g_object_unref(m_lastFocused.take(appNode.busName));
        }
    }
    AtspiAccessible* app = resolve(appNode);
    if (!app)
        return {{}, AXError::invalidElement};
    // No event seen (or it is stale): look for the focused element in the active window.
    int windowError = AXError::success;
    const std::optional<FieldNode> activeNode = activeWindow(app, &windowError);
    if (windowError != AXError::success)
        return {{}, windowError};
    AtspiAccessible* active = activeNode ? resolve(*activeNode) : nullptr;
    if (!active)
        return {{}, AXError::noValue};
    const Ref<AtspiAccessible> window = hold(active);
    if (Ref<AtspiCollection> collection{atspi_accessible_get_collection_iface(window.get())}) {
        Ref<AtspiStateSet> states(atspi_state_set_new(nullptr));
        atspi_state_set_add(states.get(), ATSPI_STATE_FOCUSED);
        Ref<AtspiMatchRule> rule(
            atspi_match_rule_new(states.get(), ATSPI_Collection_MATCH_ALL, nullptr, ATSPI_Collection_MATCH_NONE,
                nullptr, ATSPI_Collection_MATCH_NONE, nullptr, ATSPI_Collection_MATCH_NONE, FALSE));
        GError* matchError = nullptr;
        GArray* matches = atspi_collection_get_matches(
            collection.get(), rule.get(), ATSPI_Collection_SORT_ORDER_CANONICAL, 1, TRUE, &matchError);
        Error ownedMatchError(matchError);
        if (matches) {
            std::optional<FieldNode> found;
            if (matches->len > 0)
                found = remember(g_array_index(matches, AtspiAccessible*, 0));
            for (guint m = 0; m < matches->len; ++m)
                g_object_unref(g_array_index(matches, AtspiAccessible*, m));
            g_array_free(matches, TRUE);
            if (found)
                return {*found, AXError::success};
            return {{}, AXError::noValue};
        }
        if (codeOf(matchError) == AXError::cannotComplete)
            return {{}, AXError::cannotComplete};
    }
    // Toolkits without Collection (Qt): a bounded walk of the window.
    const FieldNode windowNode = remember(window.get());
    std::vector<FieldNode> stack{windowNode};
    int budget = focusSearchBudget;
    while (!stack.empty() && budget-- > 0) {
        const FieldNode current = stack.back();
        stack.pop_back();
        AtspiAccessible* accessible = resolve(current);
        if (!accessible)
            continue;
        const Ref<AtspiAccessible> held = hold(accessible);
        // Only a field's focus matters to any reader, and only fields' states come with their
        // level's answers: other elements would cost a round trip each.
        int roleError = AXError::success;
        if (current != windowNode && isFieldRole(roleOf(current, accessible, &roleError))
            && hasStateNow(current, accessible, ATSPI_STATE_FOCUSED)) {
            // Kept as if its focus event had been seen: the next read checks its state alone
            // instead of walking the window again, and walks only once it has lost the focus.
            if (AtspiAccessible* old = m_lastFocused.take(current.busName))
                g_object_unref(old);
            m_lastFocused.insert(current.busName, static_cast<AtspiAccessible*>(g_object_ref(accessible)));
            return {current, AXError::success};
        }
        if (roleError == AXError::cannotComplete)
            return {{}, roleError};
        int code = AXError::success;
        const auto children = childrenOf(accessible, &code);
        if (code == AXError::cannotComplete)
            return {{}, code};
        if (children)
            stack.insert(stack.end(), children->rbegin(), children->rend());
    }
    return {{}, AXError::noValue};
}

bool LiveAccessibility::outsideItsApplication(
    const FieldNode& node, AtspiAccessible* accessible, const FieldNode& appNode)
{
    // A field's focus event is the application's own; what else takes the focus is asked once, as
    // long as it keeps it.
    int roleError = AXError::success;
    if (isFieldRole(roleOf(node, accessible, &roleError)) || roleError != AXError::success)
        return false;
    if (m_focusInApplication.value(appNode.busName) == node)
        return false;
    FieldNode at = node;
    for (int depth = 0; depth < maxFocusClimb; ++depth) {
        const std::optional<FieldNode> parent = read(at, AX::parent).element();
        AtspiAccessible* parentAccessible = parent ? resolve(*parent) : nullptr;
        // An unanswered climb, or a tree that ends before any application, says nothing against it.
        if (!parentAccessible)
            return false;
        if (*parent == appNode)
            break;
        int parentError = AXError::success;
        if (roleOf(*parent, parentAccessible, &parentError) == ATSPI_ROLE_APPLICATION)
            return true;
        if (parentError != AXError::success)
            return false;
        at = *parent;
    }
    m_focusInApplication.insert(appNode.busName, node);
    return false;
}

std::optional<FieldNode> LiveAccessibility::activeWindow(AtspiAccessible* app, int* error)
{
    *error = AXError::success;
    const auto windows = childrenOf(app, error);
    if (!windows)
        return std::nullopt;
    for (const FieldNode& window : *windows) {
        AtspiAccessible* windowAccessible = resolve(window);
        if (windowAccessible && hasStateNow(window, windowAccessible, ATSPI_STATE_ACTIVE))
            return window;
    }
    return std::nullopt;
}

std::optional<int> LiveAccessibility::childCountOf(
    const FieldNode& node, AtspiAccessible* accessible, DBusConnection* connection, int* error)
{
    *error = AXError::success;
    if (const auto it = m_childCountMemo.constFind(node); it != m_childCountMemo.constEnd())
        return *it;
    if (connection) {
        int code = AXError::success;
        const std::optional<int> answered
            = askProperty(accessible, ATSPI_DBUS_INTERFACE_ACCESSIBLE, "ChildCount", m_wait.get(), &code, variantInt);
        if (!answered)
            *error = code == AXError::success ? AXError::noValue : code;
        return answered;
    }
    GError* raw = nullptr;
    const int count = atspi_accessible_get_child_count(accessible, &raw);
    Error owned(raw);
    if (raw) {
        *error = codeOf(raw);
        return std::nullopt;
    }
    return count;
}

std::optional<std::vector<FieldNode>> LiveAccessibility::childrenOf(AtspiAccessible* accessible, int* error)
{
    const Ref<AtspiAccessible> held = hold(accessible);
    *error = AXError::success;
    const FieldNode node = remember(accessible);
    // What libatspi keeps of the children costs no round trip; the rest is asked over the element's
    // own connection.
    DBusConnection* connection
        = _atspi_accessible_test_cache(accessible, ATSPI_CACHE_CHILDREN) ? nullptr : connectionOf(accessible);
    const std::optional<int> counted = childCountOf(node, accessible, connection, error);
    if (!counted)
        return std::nullopt;
    const int count = std::clamp(*counted, 0, maxChildrenRead);
    std::vector<FieldNode> children;
    if (!connection) {
        for (int i = 0; i < count; ++i) {
            if (Ref<AtspiAccessible> child{atspi_accessible_get_child_at_index(accessible, i, nullptr)})
                children.push_back(remember(child.get()));
        }
        return children;
    }
    std::vector<PendingReply> pending;
    pending.reserve(size_t(count));
    for (dbus_int32_t i = 0; i < count; ++i) {
        pending.emplace_back(connection, accessible, ATSPI_DBUS_INTERFACE_ACCESSIBLE, "GetChildAtIndex",
            [i](DBusMessage* m) { dbus_message_append_args(m, DBUS_TYPE_INT32, &i, DBUS_TYPE_INVALID); });
    }
    for (PendingReply& reply : pending) {
        int code = AXError::success;
        DBusMessage* message = reply.take(&code, m_wait.get());
        if (!message) {
            if (code == AXError::cannotComplete) {
                *error = code;
                return std::nullopt;
            }
            continue;
        }
        if (qstrcmp(dbus_message_get_signature(message), "(so)") != 0) {
            dbus_message_unref(message);
            continue;
        }
        if (Ref<AtspiAccessible> child{_atspi_dbus_return_accessible_from_message(message)}) {
            const FieldNode childNode = remember(child.get());
            if (!childNode.isNull() && childNode.path != u"/org/a11y/atspi/null")
                children.push_back(childNode);
        }
    }
    // Whoever lists children reads each one's role next: ask all of them at once.
    if (qsizetype(children.size()) <= prefetchedChildren)
        fetchNodes(children);
    return children;
}

} // namespace gloamer
