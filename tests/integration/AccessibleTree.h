// What a screen reader is told about another program's windows: its accessibility tree read over the
// session's accessibility bus (AT-SPI), and the faults a reader would meet in it.
#pragma once

#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace gloamer::test {

struct AccessibleNode {
    // AT-SPI's names: "push button", "page tab", "frame"...; states "focusable", "selected"...
    QString role;
    QString name;
    QString description;
    QStringList states;
    QStringList actions;
    // Index of the parent in the walk; -1 for a window.
    int parent = -1;
    // What a reader is told of the node's place (its index among its parent's children) and of its
    // children (how many), hidden ones included: a reader says "2 of 5" and "list with 5 items" from these.
    int indexInParent = -1;
    int childCount = 0;
    // Index of the window the node is in.
    int window = 0;
    // The node itself, for acting on it.
    std::shared_ptr<void> handle;

    bool has(const QString& state) const { return states.contains(state); }
    // Whether the user can reach it with Tab or act on it with a click.
    bool takesFocusOrClick() const;
    // "push button 'Delete tag'" for messages.
    QString label() const;
};

// The tree of one running program, found on the accessibility bus by its process id.
class AccessibleApp {
public:
    explicit AccessibleApp(qint64 pid);
    ~AccessibleApp();
    AccessibleApp(const AccessibleApp&) = delete;
    AccessibleApp& operator=(const AccessibleApp&) = delete;

    // Whether the program is registered on the bus now (looked up again when it was not).
    bool found();
    // Everything on show now, window by window, each node after its parent; hidden parts are left out.
    std::vector<AccessibleNode> showing();
    // The nodes on show in the window named `window`.
    std::vector<AccessibleNode> showingIn(const QString& window);
    // Runs the node's first action other than focusing it ("Press", "Toggle"...); false when none.
    static bool press(const AccessibleNode& node);
    static bool grabFocus(const AccessibleNode& node);

private:
    qint64 m_pid;
    std::shared_ptr<void> m_app;
};

// What the program tells a reader as it happens: the events of the given kinds ("focus:",
// "object:state-changed:focused"...) from any program on the bus, gathered while the test's event loop
// runs.
class AccessibleEvents {
public:
    struct Event {
        QString type;
        qint64 pid = 0;
        QString role;
        QString name;
        int detail1 = 0;
    };

    explicit AccessibleEvents(const QStringList& types);
    ~AccessibleEvents();
    AccessibleEvents(const AccessibleEvents&) = delete;
    AccessibleEvents& operator=(const AccessibleEvents&) = delete;

    std::vector<Event> events;

private:
    QStringList m_types;
    std::shared_ptr<void> m_listener;
};

// The first node with `role` whose name is `name` (or contains it, with `containing`).
std::optional<AccessibleNode> findNode(
    const std::vector<AccessibleNode>& nodes, const QString& role, const QString& name, bool containing = false);

// The faults a reader meets: a control that takes focus or a click, or holds the keyboard, without a
// name; the keyboard on, or stopping at, a part of the layout (a filler, a viewport) or a plain text;
// two such controls of one role in one container (a list, a tab list, a menu, or else the window) with
// the same name; an entry of a list that is no list item (or check box or radio button); a window that
// does not say it is one; a tab list without exactly one selected tab.
QStringList readerFaults(const std::vector<AccessibleNode>& nodes);

// The whole tree as text, one node a line, for a failure's message.
QString describeTree(const std::vector<AccessibleNode>& nodes);

} // namespace gloamer::test
