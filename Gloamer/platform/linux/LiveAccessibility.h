#pragma once

#include "platform/Accessibility.h"

#include <QHash>
#include <QSet>

#include <chrono>
#include <functional>
#include <memory>

typedef struct _AtspiAccessible AtspiAccessible;
typedef struct _AtspiEventListener AtspiEventListener;
typedef struct _AtspiEvent AtspiEvent;
typedef struct _AtspiText AtspiText;
typedef struct DBusMessage DBusMessage;
typedef struct DBusConnection DBusConnection;

namespace gloamer {

struct NodeRequests;
struct ReplyWait;

// The accessibility seam over AT-SPI (libatspi), on the GUI thread. Every call blocks for at most the
// process-wide 0.25 s time-out. Nothing is asked of the bus before the first turn of the event loop and
// before the first read that the program is allowed to make; then AT-SPI is initialised once.
//
// Attribute names map onto AT-SPI here and only here: roles and states to "AXRole"/"AXSubrole", the
// accessible id, the web `id`, placeholders, LABELLED_BY, names, descriptions, Text, documents' URLs,
// the ACTIVE window and focus events.
class LiveAccessibility final : public Accessibility {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds callTimeout{250};

    explicit LiveAccessibility(QObject* parent = nullptr);
    ~LiveAccessibility() override;

    // Bounds every AT-SPI call of the process at 0.25 s; once per process.
    static void installTimeoutOnce();
    void installProcessWideTimeout() override { installTimeoutOnce(); }

    bool isAvailable() const override;
    AccessibilityRead read(const FieldNode& node, const QString& attribute) override;
    int write(const FieldNode& node, const QString& attribute, const AccessibilityValue& value) override;
    bool setTextContents(const FieldNode& node, const QString& text) override;
    std::vector<AccessibleApplication> applications() override;
    std::optional<AccessibleApplication> application(const QString& busName) override;
    void startListening() override;
    void stopListening() override;
    void watchValueChanges(const QString& busName) override;
    void stopWatchingValueChanges() override;
    void forgetReads() override;
    void holdReads() override { ++m_readsHeld; }
    void releaseReads() override;
    void serveWhileWaiting(std::function<void()> serve) override;

private:
    bool ensureInitialized() const;
    // libatspi aborts the whole process when it cannot reach the accessibility bus, so the bus is
    // found and tried on a worker first; AT-SPI starts only once a connection has succeeded.
    void probeBus() const;
    void busProbed(const QString& address);
    void refreshApplications();
    FieldNode remember(AtspiAccessible* accessible);
    AtspiAccessible* resolve(const FieldNode& node) const;
    void forgetApplication(const QString& busName);
    AccessibilityRead focusedElement(const FieldNode& app);
    // Whether a focused element other than a field hangs below an application object other than
    // `app`: an accessible the toolkit keeps beside the application's own tree. Only an answer that
    // reaches such an object says so.
    bool outsideItsApplication(const FieldNode& node, AtspiAccessible* accessible, const FieldNode& app);
    // The application's first window that says it is active; nothing when none does.
    std::optional<FieldNode> activeWindow(AtspiAccessible* app, int* error);
    // The element a "Get" answer's value names; nothing for the null reference.
    std::optional<FieldNode> variantElement(DBusMessage* reply);
    // The whole text of an element that offers the text interface.
    AccessibilityRead textOf(AtspiAccessible* accessible, AtspiText* text);
    // Role, states, name, object attributes and the label relation, asked once per node per
    // event-loop turn: one field's reading asks for several of them, and each is a round trip. The
    // role is libatspi's number, the state one of its state types.
    int roleOf(const FieldNode& node, AtspiAccessible* accessible, int* error);
    bool hasStateNow(const FieldNode& node, AtspiAccessible* accessible, int state);
    QString nameOf(const FieldNode& node, AtspiAccessible* accessible, int* error);
    // A copy: a wait that serves the event loop may add to the memo it comes from.
    QHash<QString, QString> attributesOf(const FieldNode& node, AtspiAccessible* accessible, int* error);
    std::optional<FieldNode> labelOf(const FieldNode& node, AtspiAccessible* accessible, int* error);
    // Asks role, states, name, description, id, object attributes, relations and child count of a
    // node at once: every request is sent before the first answer is awaited, over the application's
    // own connection (direct where it offers one), so a node costs one round trip, not eight. Fills
    // the turn's memos; whatever did not answer is asked again singly by its reader.
    void fetchNode(const FieldNode& node, AtspiAccessible* accessible, int* error);
    // Only the role and the states, asked together: all that a value or focus read needs, where a
    // browser takes far longer to answer the rest of a field's details.
    void fetchRoleAndState(const FieldNode& node, AtspiAccessible* accessible, int* error);
    // Asks whichever of the two the turn's memos lack, whatever was fetched before.
    void askRoleAndState(const FieldNode& node, AtspiAccessible* accessible, int* error);
    // The same for several elements, every request of every element sent before the first answer.
    void fetchNodes(const std::vector<FieldNode>& nodes);
    std::unique_ptr<NodeRequests> askNode(const FieldNode& node, AtspiAccessible* accessible);
    void askDetails(NodeRequests& asked);
    void takeNode(NodeRequests& asked, int* error);
    // The children by index, all asked before any answer is awaited (a whole-list request crashes
    // Qt 6.4's adaptor).
    std::optional<std::vector<FieldNode>> childrenOf(AtspiAccessible* accessible, int* error);
    // What libatspi keeps when it keeps the children (no `connection`), else asked over it.
    std::optional<int> childCountOf(
        const FieldNode& node, AtspiAccessible* accessible, DBusConnection* connection, int* error);
    void forgetTurnMemo();
    void registerListeners();
    void deregisterListeners();
    void onEvent(AtspiEvent* event);
    static void eventCallback(AtspiEvent* event, void* self);

    bool m_loopTurned = false;
    mutable bool m_initialized = false;
    mutable bool m_probing = false;
    mutable qint64 m_lastProbeMs = -1;
    QString m_busAddress;
    bool m_wantListening = false;
    bool m_listening = false;
    QString m_watchedBus;
    AtspiEventListener* m_listener = nullptr;
    AtspiEventListener* m_valueListener = nullptr;
    QHash<FieldNode, AtspiAccessible*> m_nodes; // each holds a reference
    QHash<QString, AccessibleApplication> m_apps;
    QHash<QString, AtspiAccessible*> m_lastFocused; // per bus name, referenced
    QHash<QString, FieldNode> m_focusInApplication; // per bus name: the last element found in its tree
    QHash<FieldNode, QHash<QString, QString>> m_attributeMemo;
    QHash<FieldNode, std::optional<FieldNode>> m_labelMemo;
    QHash<FieldNode, int> m_roleMemo;
    QHash<FieldNode, quint64> m_stateMemo;
    QHash<FieldNode, QString> m_nameMemo;
    QHash<FieldNode, QString> m_descriptionMemo;
    QHash<FieldNode, QString> m_idMemo;
    QHash<FieldNode, int> m_childCountMemo;
    QSet<FieldNode> m_fetchedMemo;
    bool m_memoClearQueued = false;
    int m_readsHeld = 0;
    bool m_memoClearDeferred = false;
    std::unique_ptr<ReplyWait> m_wait;
};

} // namespace gloamer
