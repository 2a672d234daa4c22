#include "AccessibleTree.h"

#include <QHash>
#include <QSet>

// GLib's headers use "signals" as an identifier; Qt's keyword macro must not see it.
#undef signals
#include <atspi/atspi.h>
#define signals Q_SIGNALS

namespace gloamer::test {

namespace {

using Handle = std::shared_ptr<void>;

Handle own(AtspiAccessible* accessible)
{
    return accessible ? Handle(accessible, [](void* p) { g_object_unref(p); }) : Handle();
}

AtspiAccessible* raw(const Handle& handle)
{
    return static_cast<AtspiAccessible*>(handle.get());
}

QString take(gchar* text)
{
    const QString value = text ? QString::fromUtf8(text) : QString();
    g_free(text);
    return value;
}

void clear(GError*& error)
{
    if (error)
        g_error_free(error);
    error = nullptr;
}

QStringList stateNames(AtspiAccessible* accessible)
{
    QStringList names;
    AtspiStateSet* set = atspi_accessible_get_state_set(accessible);
    if (!set)
        return names;
    GArray* states = atspi_state_set_get_states(set);
    GEnumClass* kinds = G_ENUM_CLASS(g_type_class_ref(ATSPI_TYPE_STATE_TYPE));
    for (guint i = 0; states && i < states->len; ++i) {
        const GEnumValue* value = g_enum_get_value(kinds, g_array_index(states, AtspiStateType, i));
        if (value)
            names << QString::fromLatin1(value->value_nick);
    }
    g_type_class_unref(kinds);
    if (states)
        g_array_free(states, TRUE);
    g_object_unref(set);
    return names;
}

QStringList actionNames(AtspiAccessible* accessible)
{
    QStringList names;
    AtspiAction* action = atspi_accessible_get_action_iface(accessible);
    if (!action)
        return names;
    GError* error = nullptr;
    const gint count = atspi_action_get_n_actions(action, &error);
    clear(error);
    for (gint i = 0; i < count; ++i) {
        names << take(atspi_action_get_action_name(action, i, &error));
        clear(error);
    }
    g_object_unref(action);
    return names;
}

void walk(AtspiAccessible* accessible, int parent, int window, int depth, std::vector<AccessibleNode>& nodes)
{
    GError* error = nullptr;
    AccessibleNode node;
    node.role = take(atspi_accessible_get_role_name(accessible, &error));
    clear(error);
    node.name = take(atspi_accessible_get_name(accessible, &error));
    clear(error);
    node.description = take(atspi_accessible_get_description(accessible, &error));
    clear(error);
    node.states = stateNames(accessible);
    // What is not on show is not read: a hidden pane, a closed page, a row scrolled away.
    if (!node.has(QStringLiteral("showing")) || !node.has(QStringLiteral("visible")))
        return;
    node.actions = actionNames(accessible);
    node.parent = parent;
    node.indexInParent = atspi_accessible_get_index_in_parent(accessible, &error);
    clear(error);
    node.window = parent < 0 ? int(nodes.size()) : window;
    node.handle = own(ATSPI_ACCESSIBLE(g_object_ref(accessible)));
    const int index = int(nodes.size());
    nodes.push_back(node);
    if (depth > 60)
        return;
    const gint count = atspi_accessible_get_child_count(accessible, &error);
    clear(error);
    nodes[std::size_t(index)].childCount = count;
    for (gint i = 0; i < count; ++i) {
        AtspiAccessible* child = atspi_accessible_get_child_at_index(accessible, i, &error);
        clear(error);
        if (!child)
            continue;
        walk(child, index, nodes[std::size_t(index)].window, depth + 1, nodes);
        g_object_unref(child);
    }
}

bool isWindowRole(const QString& role)
{
    static const QSet<QString> roles{QStringLiteral("frame"), QStringLiteral("dialog"), QStringLiteral("window"),
        QStringLiteral("alert"), QStringLiteral("file chooser"), QStringLiteral("popup menu"), QStringLiteral("menu"),
        QStringLiteral("tool tip")};
    return roles.contains(role);
}

bool isListRole(const QString& role)
{
    return role == QLatin1String("list") || role == QLatin1String("list box");
}

bool isContainerRole(const QString& role)
{
    static const QSet<QString> roles{QStringLiteral("list"), QStringLiteral("list box"), QStringLiteral("table"),
        QStringLiteral("tree"), QStringLiteral("tree table"), QStringLiteral("page tab list"), QStringLiteral("menu"),
        QStringLiteral("menu bar"), QStringLiteral("popup menu"), QStringLiteral("tool bar"),
        QStringLiteral("radio group")};
    return roles.contains(role) || isWindowRole(role);
}

} // namespace

bool AccessibleNode::takesFocusOrClick() const
{
    static const QSet<QString> controls{QStringLiteral("push button"), QStringLiteral("toggle button"),
        QStringLiteral("check box"), QStringLiteral("radio button"), QStringLiteral("page tab"), QStringLiteral("link"),
        QStringLiteral("menu item"), QStringLiteral("check menu item"), QStringLiteral("radio menu item"),
        QStringLiteral("text"), QStringLiteral("entry"), QStringLiteral("password text"), QStringLiteral("combo box"),
        QStringLiteral("slider"), QStringLiteral("spin button"), QStringLiteral("switch"), QStringLiteral("list item")};
    if (parent < 0)
        return false;
    // What holds the keyboard was reached, whatever it says of itself.
    if (controls.contains(role) || has(QStringLiteral("focusable")) || has(QStringLiteral("focused")))
        return true;
    for (const QString& action : actions)
        if (action.compare(QLatin1String("SetFocus"), Qt::CaseInsensitive) != 0)
            return true;
    return false;
}

QString AccessibleNode::label() const
{
    return role + QStringLiteral(" '") + name + u'\'';
}

AccessibleApp::AccessibleApp(qint64 pid) : m_pid(pid)
{
    static const bool initialised = [] {
        atspi_init();
        return true;
    }();
    Q_UNUSED(initialised);
}

AccessibleApp::~AccessibleApp() = default;

bool AccessibleApp::found()
{
    if (m_app)
        return true;
    Handle desktop = own(atspi_get_desktop(0));
    if (!desktop)
        return false;
    GError* error = nullptr;
    const gint count = atspi_accessible_get_child_count(raw(desktop), &error);
    clear(error);
    for (gint i = 0; i < count; ++i) {
        Handle app = own(atspi_accessible_get_child_at_index(raw(desktop), i, &error));
        clear(error);
        // The process id comes from the bus, not from the application: asking never calls into an
        // application (this test's own included, which could not answer while it waits).
        if (!app || atspi_accessible_get_process_id(raw(app), &error) != guint(m_pid)) {
            clear(error);
            continue;
        }
        // Every question goes to the program: what it showed a moment ago is no answer.
        atspi_accessible_set_cache_mask(raw(app), ATSPI_CACHE_NONE);
        m_app = app;
        return true;
    }
    return false;
}

std::vector<AccessibleNode> AccessibleApp::showing()
{
    std::vector<AccessibleNode> nodes;
    if (!found())
        return nodes;
    atspi_accessible_clear_cache(raw(m_app));
    GError* error = nullptr;
    const gint count = atspi_accessible_get_child_count(raw(m_app), &error);
    clear(error);
    for (gint i = 0; i < count; ++i) {
        Handle window = own(atspi_accessible_get_child_at_index(raw(m_app), i, &error));
        clear(error);
        if (window)
            walk(raw(window), -1, 0, 0, nodes);
    }
    return nodes;
}

std::vector<AccessibleNode> AccessibleApp::showingIn(const QString& window)
{
    std::vector<AccessibleNode> all = showing();
    std::vector<AccessibleNode> in;
    QHash<int, int> moved;
    for (std::size_t i = 0; i < all.size(); ++i) {
        const AccessibleNode& root = all[std::size_t(all[i].window)];
        if (root.name != window)
            continue;
        AccessibleNode node = all[i];
        moved.insert(int(i), int(in.size()));
        node.parent = node.parent < 0 ? -1 : moved.value(node.parent, -1);
        node.window = moved.value(node.window, 0);
        in.push_back(node);
    }
    return in;
}

bool AccessibleApp::press(const AccessibleNode& node)
{
    AtspiAction* action = atspi_accessible_get_action_iface(raw(node.handle));
    if (!action)
        return false;
    bool done = false;
    GError* error = nullptr;
    for (int i = 0; i < int(node.actions.size()) && !done; ++i)
        if (node.actions[i].compare(QLatin1String("SetFocus"), Qt::CaseInsensitive) != 0) {
            done = atspi_action_do_action(action, i, &error);
            clear(error);
        }
    g_object_unref(action);
    return done;
}

bool AccessibleApp::grabFocus(const AccessibleNode& node)
{
    AtspiComponent* component = atspi_accessible_get_component_iface(raw(node.handle));
    if (!component)
        return false;
    GError* error = nullptr;
    const bool done = atspi_component_grab_focus(component, &error);
    clear(error);
    g_object_unref(component);
    return done;
}

namespace {

void heard(AtspiEvent* event, void* data)
{
    auto* events = static_cast<std::vector<AccessibleEvents::Event>*>(data);
    AccessibleEvents::Event seen;
    seen.type = QString::fromUtf8(event->type);
    seen.detail1 = event->detail1;
    if (event->source) {
        GError* error = nullptr;
        seen.pid = atspi_accessible_get_process_id(event->source, &error);
        clear(error);
        seen.role = take(atspi_accessible_get_role_name(event->source, &error));
        clear(error);
        seen.name = take(atspi_accessible_get_name(event->source, &error));
        clear(error);
    }
    events->push_back(seen);
    g_boxed_free(ATSPI_TYPE_EVENT, event);
}

} // namespace

AccessibleEvents::AccessibleEvents(const QStringList& types) : m_types(types)
{
    static const bool initialised = [] {
        atspi_init();
        return true;
    }();
    Q_UNUSED(initialised);
    AtspiEventListener* listener = atspi_event_listener_new(heard, &events, nullptr);
    m_listener = Handle(listener, [](void* p) { g_object_unref(p); });
    for (const QString& type : m_types) {
        GError* error = nullptr;
        atspi_event_listener_register(listener, type.toUtf8().constData(), &error);
        clear(error);
    }
}

AccessibleEvents::~AccessibleEvents()
{
    for (const QString& type : m_types) {
        GError* error = nullptr;
        atspi_event_listener_deregister(
            static_cast<AtspiEventListener*>(m_listener.get()), type.toUtf8().constData(), &error);
        clear(error);
    }
}

std::optional<AccessibleNode> findNode(
    const std::vector<AccessibleNode>& nodes, const QString& role, const QString& name, bool containing)
{
    for (const AccessibleNode& node : nodes)
        if ((role.isEmpty() || node.role == role) && (containing ? node.name.contains(name) : node.name == name))
            return node;
    return std::nullopt;
}

QStringList readerFaults(const std::vector<AccessibleNode>& nodes)
{
    QStringList faults;
    const auto container = [&](std::size_t index) {
        for (int up = nodes[index].parent; up >= 0; up = nodes[std::size_t(up)].parent)
            if (isContainerRole(nodes[std::size_t(up)].role))
                return up;
        return -1;
    };
    const auto where = [&](std::size_t index) {
        const AccessibleNode& window = nodes[std::size_t(nodes[index].window)];
        return QStringLiteral(" (in ") + window.label() + u')';
    };
    QHash<QString, std::size_t> named;
    QHash<int, int> selectedTabs;
    QSet<int> tabLists;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const AccessibleNode& node = nodes[i];
        if (node.parent < 0) {
            if (!isWindowRole(node.role))
                faults << QStringLiteral("a window that reads as a ") + node.label();
            continue;
        }
        if (node.role == QLatin1String("page tab list"))
            tabLists.insert(int(i));
        // A reader counts a list's entries and reads each as one: a layout part between the list and
        // its entries hides them, and a heading or a hint among them is counted as one. A list of
        // choices may hold its check boxes or radio buttons themselves.
        static const QSet<QString> entries{
            QStringLiteral("list item"), QStringLiteral("check box"), QStringLiteral("radio button")};
        if (const AccessibleNode& parent = nodes[std::size_t(node.parent)];
            isListRole(parent.role) && !entries.contains(node.role))
            faults << QStringLiteral("an entry that reads as a ") + node.label() + QStringLiteral(" in ")
                    + parent.label() + where(i);
        if (node.role == QLatin1String("page tab") && node.has(QStringLiteral("selected")))
            ++selectedTabs[container(i)];
        if (!node.takesFocusOrClick())
            continue;
        // A focus stop must say what it is: a part of the layout or a plain text is no control, and a
        // reader says nothing, or "filler", when the keyboard lands on one. A named panel holding the
        // keyboard (the panel's own, with nothing in it to hold it) says where the keyboard is.
        static const QSet<QString> noControl{QStringLiteral("filler"), QStringLiteral("unknown"), QStringLiteral("label"), QStringLiteral("static"), QStringLiteral("viewport"),
            QStringLiteral("scroll pane"), QStringLiteral("section"), QStringLiteral("redundant object"),
            QStringLiteral("invalid"), QStringLiteral("layered pane"), QStringLiteral("root pane"),
            QStringLiteral("glass pane"), QStringLiteral("separator")};
        if ((node.has(QStringLiteral("focusable")) || node.has(QStringLiteral("focused")))
            && noControl.contains(node.role))
            faults << QStringLiteral("takes focus as a ") + node.label() + where(i);
        // A scroll bar is read by its role and position, as in every toolkit.
        if (node.name.trimmed().isEmpty() && node.role != QLatin1String("scroll bar")) {
            faults << QStringLiteral("no name: ") + node.role + QStringLiteral(" (description '") + node.description
                    + QStringLiteral("')") + where(i);
            continue;
        }
        const QString key = QString::number(container(i)) + u'\n' + node.role + u'\n' + node.name;
        if (auto previous = named.constFind(key); previous != named.cend()) {
            if (previous.value() != std::size_t(-1))
                faults << QStringLiteral("same name twice: ") + node.label() + where(i);
            named[key] = std::size_t(-1);
        } else {
            named.insert(key, i);
        }
    }
    for (int list : tabLists)
        if (selectedTabs.value(list) != 1)
            faults << QStringLiteral("%1 selected tabs in ").arg(selectedTabs.value(list))
                    + nodes[std::size_t(list)].label() + where(std::size_t(list));
    return faults;
}

QString describeTree(const std::vector<AccessibleNode>& nodes)
{
    QString text;
    std::vector<int> depth(nodes.size(), 0);
    for (std::size_t i = 0; i < nodes.size(); ++i) {
        const AccessibleNode& node = nodes[i];
        depth[i] = node.parent < 0 ? 0 : depth[std::size_t(node.parent)] + 1;
        text += QString(depth[i] * 2, u' ') + node.label();
        QStringList notes;
        for (const char* state : {"focusable", "focused", "selected", "checked"})
            if (node.has(QString::fromLatin1(state)))
                notes << QString::fromLatin1(state);
        if (!node.actions.isEmpty())
            notes << node.actions.join(u'/');
        if (!notes.isEmpty())
            text += QStringLiteral(" [") + notes.join(QStringLiteral(", ")) + u']';
        text += u'\n';
    }
    return text;
}

} // namespace gloamer::test
