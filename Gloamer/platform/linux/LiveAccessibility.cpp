#include "platform/linux/LiveAccessibility.h"

#include "platform/AccessibilityNames.h"
#include "platform/PasswordWords.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDateTime>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>

// libatspi pulls in GLib, whose headers use "signals" as an identifier; Qt's keyword macro must not see it.
#undef signals
#include <atspi/atspi.h>
#define signals Q_SIGNALS

#include <chrono>
#include <functional>
#include <memory>
#include <utility>

// libatspi keeps one handle per element; these build or test it from what a batched answer names.
extern "C" AtspiAccessible* _atspi_dbus_return_accessible_from_message(DBusMessage* message);
extern "C" gboolean _atspi_accessible_test_cache(AtspiAccessible* accessible, AtspiCache flag);

namespace gloamer {

namespace {

constexpr int maxChildrenRead = 1000;
constexpr int focusSearchBudget = 400;
constexpr qsizetype prefetchedChildren = 64;
constexpr qsizetype nodeCacheLimit = 20000;
// A session without the bus is asked again at most this often (the switch may be turned on later).
constexpr qint64 probeIntervalMs = 2000;
constexpr int getAddressTimeoutMs = 1000;

// The accessibility bus's address as libatspi would find it, and only if a connection to it
// succeeds; empty otherwise. Blocks: called on a worker.
QString reachableBusAddress()
{
    QString address = qEnvironmentVariable("AT_SPI_BUS_ADDRESS");
    if (address.isEmpty()) {
        QDBusConnection session = QDBusConnection::sessionBus();
        if (!session.isConnected())
            return {};
        const QDBusMessage reply = session.call(
            QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")),
            QDBus::Block, getAddressTimeoutMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return {};
        address = reply.arguments().constFirst().toString();
    }
    if (address.isEmpty())
        return {};
    const QString name = QStringLiteral("gloamer-a11y-probe-") + QUuid::createUuid().toString(QUuid::Id128);
    const bool reachable = QDBusConnection::connectToBus(address, name).isConnected();
    QDBusConnection::disconnectFromBus(name);
    return reachable ? address : QString();
}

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
void freeChars(gchar* text)
{
    g_free(text);
}
void unrefTable(GHashTable* table)
{
    g_hash_table_unref(table);
}
void freeError(GError* error)
{
    g_error_free(error);
}

using Chars = GPtr<gchar, freeChars>;
using Table = GPtr<GHashTable, unrefTable>;
using Error = GPtr<GError, freeError>;
template <typename T> using Ref = GPtr<T, unrefAny<T>>;

// A reference of the caller's own: a wait that serves the event loop may see the element's
// application go, and the handles kept of it dropped.
Ref<AtspiAccessible> hold(AtspiAccessible* accessible)
{
    return Ref<AtspiAccessible>(static_cast<AtspiAccessible*>(g_object_ref(accessible)));
}

// AT-SPI reports failures as D-Bus errors; the readers need the platform-neutral codes.
int codeOf(const GError* error)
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

QString busOf(AtspiAccessible* accessible)
{
    auto* object = reinterpret_cast<AtspiObject*>(accessible);
    return object->app && object->app->bus_name ? QString::fromUtf8(object->app->bus_name) : QString();
}

QString pathOf(AtspiAccessible* accessible)
{
    return QString::fromUtf8(reinterpret_cast<AtspiObject*>(accessible)->path);
}

bool isTextRole(AtspiRole role)
{
    return role == ATSPI_ROLE_ENTRY || role == ATSPI_ROLE_TEXT || role == ATSPI_ROLE_PASSWORD_TEXT;
}

bool isFieldRole(int role)
{
    return isTextRole(AtspiRole(role)) || role == ATSPI_ROLE_COMBO_BOX;
}

AccessibilityRead textRead(Chars text, GError* error)
{
    Error owned(error);
    if (error)
        return {{}, codeOf(error)};
    if (!text)
        return {{}, AXError::noValue};
    return {QString::fromUtf8(text.get()), AXError::success};
}

} // namespace

// What runs while an answer is awaited, when a caller asked for it. A wait that starts inside it
// blocks plainly, so the event loop is entered at most once deeper for it.
struct ReplyWait {
    std::function<void()> serve;
    bool serving = false;
    // An event's handler runs inside a dispatch of its connection, which must not be dispatched again.
    bool inEvent = false;
};

namespace {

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
        if (name.endsWith(".UnknownMethod") || name.endsWith(".UnknownInterface")
            || name.endsWith(".UnknownProperty"))
            return AXError::attributeUnsupported;
        return AXError::invalidElement;
    }

    DBusPendingCall* m_call = nullptr;
    DBusConnection* m_connection = nullptr;
};

void propertyName(DBusMessage* message, const char* name, const char* interface = ATSPI_DBUS_INTERFACE_ACCESSIBLE)
{
    dbus_message_append_args(message, DBUS_TYPE_STRING, &interface, DBUS_TYPE_STRING, &name, DBUS_TYPE_INVALID);
}

// Opens a property answer's value; false when there is none or it is not of `type`.
bool openVariant(DBusMessage* reply, int type, DBusMessageIter* value)
{
    DBusMessageIter iter;
    if (!reply || !dbus_message_iter_init(reply, &iter) || dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_VARIANT)
        return false;
    dbus_message_iter_recurse(&iter, value);
    return dbus_message_iter_get_arg_type(value) == type;
}

// A property answer's text, or nothing when the answer holds none.
std::optional<QString> variantText(DBusMessage* reply)
{
    DBusMessageIter variant;
    if (!openVariant(reply, DBUS_TYPE_STRING, &variant))
        return std::nullopt;
    const char* text = nullptr;
    dbus_message_iter_get_basic(&variant, &text);
    return QString::fromUtf8(text ? text : "");
}

std::optional<int> variantInt(DBusMessage* reply)
{
    DBusMessageIter variant;
    if (!openVariant(reply, DBUS_TYPE_INT32, &variant))
        return std::nullopt;
    dbus_int32_t value = 0;
    dbus_message_iter_get_basic(&variant, &value);
    return int(value);
}

// libatspi's handle for an element an answer names by bus name and path; referenced.
AtspiAccessible* accessibleNamed(const char* busName, const char* path)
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

} // namespace

LiveAccessibility::LiveAccessibility(QObject* parent) : Accessibility(parent), m_wait(std::make_unique<ReplyWait>())
{
    // AT-SPI start-up talks to the bus: not before the program has shown itself.
    QTimer::singleShot(0, this, [this] {
        m_loopTurned = true;
        // Following focus was asked for before the loop ran: nothing else may read until the user
        // moves, so the listeners go on now.
        if (m_wantListening)
            ensureInitialized();
    });
}

LiveAccessibility::~LiveAccessibility()
{
    if (m_initialized) {
        deregisterListeners();
        stopWatchingValueChanges();
    }
    for (AtspiAccessible* accessible : std::as_const(m_nodes))
        g_object_unref(accessible);
    for (AtspiAccessible* accessible : std::as_const(m_lastFocused))
        g_object_unref(accessible);
    if (m_listener)
        g_object_unref(m_listener);
    if (m_valueListener)
        g_object_unref(m_valueListener);
}

void LiveAccessibility::installTimeoutOnce()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    atspi_set_timeout(int(callTimeout.count()), -1);
}

bool LiveAccessibility::ensureInitialized() const
{
    if (m_initialized)
        return true;
    if (!m_loopTurned)
        return false;
    if (m_busAddress.isEmpty()) {
        probeBus();
        return false;
    }
    // libatspi looks at this variable before anything else, so it uses the address just tried. Only
    // for the start: programs this one starts must find their own bus.
    const bool lend = qEnvironmentVariableIsEmpty("AT_SPI_BUS_ADDRESS");
    if (lend)
        qputenv("AT_SPI_BUS_ADDRESS", m_busAddress.toUtf8());
    atspi_init();
    if (lend)
        qunsetenv("AT_SPI_BUS_ADDRESS");
    installTimeoutOnce();
    m_initialized = true;
    auto* self = const_cast<LiveAccessibility*>(this);
    if (self->m_wantListening)
        self->registerListeners();
    // Said at the next turn: this may be the middle of a read.
    QTimer::singleShot(0, self, [self] { emit self->becameAvailable(); });
    return true;
}

void LiveAccessibility::probeBus() const
{
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    if (m_probing || (m_lastProbeMs >= 0 && now - m_lastProbeMs < probeIntervalMs))
        return;
    m_probing = true;
    m_lastProbeMs = now;
    QPointer<LiveAccessibility> self(const_cast<LiveAccessibility*>(this));
    QThreadPool::globalInstance()->start([self] {
        const QString address = reachableBusAddress();
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, address] {
                if (self)
                    self->busProbed(address);
            },
            Qt::QueuedConnection);
    });
}

void LiveAccessibility::busProbed(const QString& address)
{
    m_probing = false;
    m_busAddress = address;
    if (!address.isEmpty() && m_wantListening)
        ensureInitialized();
}

bool LiveAccessibility::isAvailable() const
{
    return ensureInitialized();
}

FieldNode LiveAccessibility::remember(AtspiAccessible* accessible)
{
    const FieldNode node{busOf(accessible), pathOf(accessible)};
    if (node.isNull())
        return node;
    if (!m_nodes.contains(node)) {
        if (m_nodes.size() >= nodeCacheLimit) {
            // Handles are plain values: a dropped one simply reads as gone. Keep the applications.
            for (auto it = m_nodes.begin(); it != m_nodes.end();) {
                if (it.key().path != u"/org/a11y/atspi/accessible/root") {
                    g_object_unref(it.value());
                    it = m_nodes.erase(it);
                } else {
                    ++it;
                }
            }
        }
        m_nodes.insert(node, static_cast<AtspiAccessible*>(g_object_ref(accessible)));
    }
    return node;
}

AtspiAccessible* LiveAccessibility::resolve(const FieldNode& node) const
{
    return m_nodes.value(node, nullptr);
}

void LiveAccessibility::refreshApplications()
{
    if (!ensureInitialized())
        return;
    Ref<AtspiAccessible> desktop(atspi_get_desktop(0));
    if (!desktop)
        return;
    QHash<QString, AccessibleApplication> fresh;
    const int count = atspi_accessible_get_child_count(desktop.get(), nullptr);
    for (int i = 0; i < count; ++i) {
        Ref<AtspiAccessible> app(atspi_accessible_get_child_at_index(desktop.get(), i, nullptr));
        if (!app)
            continue;
        const FieldNode node = remember(app.get());
        if (node.isNull())
            continue;
        AccessibleApplication info = m_apps.value(node.busName);
        if (info.busName.isEmpty()) {
            // Asks the bus daemon, never the application itself (which may be this very program).
            info = {node.busName, qint64(atspi_accessible_get_process_id(app.get(), nullptr)), QString(), node};
        }
        fresh.insert(node.busName, info);
    }
    for (auto it = m_apps.cbegin(); it != m_apps.cend(); ++it) {
        if (!fresh.contains(it.key()))
            forgetApplication(it.key());
    }
    m_apps = fresh;
}

void LiveAccessibility::forgetApplication(const QString& busName)
{
    for (auto it = m_nodes.begin(); it != m_nodes.end();) {
        if (it.key().busName == busName) {
            g_object_unref(it.value());
            it = m_nodes.erase(it);
        } else {
            ++it;
        }
    }
    if (AtspiAccessible* focused = m_lastFocused.take(busName))
        g_object_unref(focused);
    emit applicationRemoved(busName);
}

std::vector<AccessibleApplication> LiveAccessibility::applications()
{
    refreshApplications();
    return {m_apps.cbegin(), m_apps.cend()};
}

std::optional<AccessibleApplication> LiveAccessibility::application(const QString& busName)
{
    if (!m_apps.contains(busName))
        refreshApplications();
    const auto it = m_apps.constFind(busName);
    if (it == m_apps.constEnd())
        return std::nullopt;
    return *it;
}

AccessibilityRead LiveAccessibility::focusedElement(const FieldNode& appNode)
{
    if (AtspiAccessible* last = m_lastFocused.value(appNode.busName, nullptr)) {
        const Ref<AtspiAccessible> held = hold(last); // a focus event may replace it meanwhile
        const FieldNode lastNode = remember(last);
        if (hasStateNow(lastNode, last, ATSPI_STATE_FOCUSED))
            return {lastNode, AXError::success};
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

void LiveAccessibility::forgetTurnMemo()
{
    if (m_memoClearQueued)
        return;
    m_memoClearQueued = true;
    QTimer::singleShot(0, this, [this] {
        m_memoClearQueued = false;
        if (m_readsHeld > 0) {
            m_memoClearDeferred = true;
            return;
        }
        forgetReads();
    });
}

void LiveAccessibility::releaseReads()
{
    if (m_readsHeld == 0 || --m_readsHeld > 0 || !m_memoClearDeferred)
        return;
    m_memoClearDeferred = false;
    forgetTurnMemo();
}

void LiveAccessibility::serveWhileWaiting(std::function<void()> serve)
{
    m_wait->serve = std::move(serve);
}

void LiveAccessibility::forgetReads()
{
    m_attributeMemo.clear();
    m_labelMemo.clear();
    m_roleMemo.clear();
    m_stateMemo.clear();
    m_nameMemo.clear();
    m_descriptionMemo.clear();
    m_idMemo.clear();
    m_childCountMemo.clear();
    m_fetchedMemo.clear();
}

// The requests of one element's batch, sent and not yet answered; those never sent answer nothing.
struct NodeRequests {
    FieldNode node;
    // A reference of its own: a wait that serves the event loop may see the application go.
    Ref<AtspiAccessible> accessible;
    PendingReply role, name, childCount, state, description, id, attributes, relations;
};

namespace {

DBusConnection* connectionOf(AtspiAccessible* accessible)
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
std::optional<QString> replyText(DBusMessage* reply)
{
    const char* text = nullptr;
    if (reply && dbus_message_get_args(reply, nullptr, DBUS_TYPE_STRING, &text, DBUS_TYPE_INVALID) && text)
        return QString::fromUtf8(text);
    return std::nullopt;
}

} // namespace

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

std::optional<std::vector<FieldNode>> LiveAccessibility::childrenOf(AtspiAccessible* accessible, int* error)
{
    const Ref<AtspiAccessible> held = hold(accessible);
    *error = AXError::success;
    const FieldNode node = remember(accessible);
    // What libatspi keeps of the children costs no round trip; the rest is asked over the element's
    // own connection.
    DBusConnection* connection
        = _atspi_accessible_test_cache(accessible, ATSPI_CACHE_CHILDREN) ? nullptr : connectionOf(accessible);
    int count = 0;
    if (const auto it = m_childCountMemo.constFind(node); it != m_childCountMemo.constEnd()) {
        count = *it;
    } else if (connection) {
        int code = AXError::success;
        const std::optional<int> answered
            = askProperty(accessible, ATSPI_DBUS_INTERFACE_ACCESSIBLE, "ChildCount", m_wait.get(), &code, variantInt);
        if (!answered) {
            *error = code == AXError::success ? AXError::noValue : code;
            return std::nullopt;
        }
        count = *answered;
    } else {
        GError* raw = nullptr;
        count = atspi_accessible_get_child_count(accessible, &raw);
        Error owned(raw);
        if (raw) {
            *error = codeOf(raw);
            return std::nullopt;
        }
    }
    count = std::clamp(count, 0, maxChildrenRead);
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

AccessibilityRead LiveAccessibility::read(const FieldNode& node, const QString& attribute)
{
    if (!ensureInitialized())
        return {{}, AXError::cannotComplete};
    AtspiAccessible* accessible = resolve(node);
    if (!accessible && node.path == u"/org/a11y/atspi/accessible/root") {
        refreshApplications();
        accessible = resolve(node);
    }
    if (!accessible)
        return {{}, AXError::invalidElement};
    const Ref<AtspiAccessible> held = hold(accessible);

    GError* raw = nullptr;
    if (attribute == AX::focusedUIElement)
        return focusedElement(node);
    if (attribute == AX::value || attribute == AX::numberOfCharacters || attribute == AX::focused) {
        int code = AXError::success;
        fetchRoleAndState(node, accessible, &code);
        if (code == AXError::cannotComplete)
            return {{}, code};
    }

    int roleError = AXError::success;
    const auto role = AtspiRole(roleOf(node, accessible, &roleError));
    if (roleError != AXError::success)
        return {{}, roleError};
    const bool password = role == ATSPI_ROLE_PASSWORD_TEXT;

    if (attribute == AX::role) {
        if (role == ATSPI_ROLE_FRAME || role == ATSPI_ROLE_WINDOW || role == ATSPI_ROLE_DIALOG
            || role == ATSPI_ROLE_FILLER || role == ATSPI_ROLE_ALERT) {
            if (const auto parent = read(node, AX::parent).element()) {
                if (AtspiAccessible* parentAccessible = resolve(*parent)) {
                    int parentError = AXError::success;
                    if (roleOf(*parent, parentAccessible, &parentError) == ATSPI_ROLE_APPLICATION)
                        return {AX::window, AXError::success};
                }
            }
        }
        const auto editable = [&] { return hasStateNow(node, accessible, ATSPI_STATE_EDITABLE); };
        switch (role) {
        case ATSPI_ROLE_ENTRY:
        case ATSPI_ROLE_TEXT:
        case ATSPI_ROLE_PASSWORD_TEXT:
            if (!password && !editable())
                return {AX::staticText, AXError::success};
            return {
                hasStateNow(node, accessible, ATSPI_STATE_MULTI_LINE) ? AX::textArea : AX::textField, AXError::success};
        case ATSPI_ROLE_COMBO_BOX:
            return {editable() ? AX::comboBox : QStringLiteral("AXPopUpButton"), AXError::success};
        case ATSPI_ROLE_DOCUMENT_WEB:
        case ATSPI_ROLE_DOCUMENT_FRAME:
            return {AX::webArea, AXError::success};
        case ATSPI_ROLE_LABEL:
        case ATSPI_ROLE_STATIC:
        case ATSPI_ROLE_CAPTION:
            return {AX::staticText, AXError::success};
        case ATSPI_ROLE_CHECK_BOX:
        case ATSPI_ROLE_CHECK_MENU_ITEM:
            return {QStringLiteral("AXCheckBox"), AXError::success};
        case ATSPI_ROLE_RADIO_BUTTON:
            return {QStringLiteral("AXRadioButton"), AXError::success};
        case ATSPI_ROLE_SLIDER:
            return {QStringLiteral("AXSlider"), AXError::success};
        case ATSPI_ROLE_DATE_EDITOR:
            return {QStringLiteral("AXDateField"), AXError::success};
        case ATSPI_ROLE_PUSH_BUTTON:
        case ATSPI_ROLE_TOGGLE_BUTTON:
            return {QStringLiteral("AXButton"), AXError::success};
        case ATSPI_ROLE_APPLICATION:
            return {QStringLiteral("AXApplication"), AXError::success};
        default:
            return {QStringLiteral("AXGroup"), AXError::success};
        }
    }

    if (attribute == AX::subrole) {
        if (!isTextRole(role))
            return {{}, AXError::noValue};
        if (password)
            return {AX::secureTextField, AXError::success};
        int code = AXError::success;
        const QHash<QString, QString>& attributes = attributesOf(node, accessible, &code);
        if (code == AXError::cannotComplete)
            return {{}, code};
        const QString inputType = attributes.value(QStringLiteral("text-input-type"));
        if (inputType == u"password")
            return {AX::secureTextField, AXError::success};
        if (inputType == u"search" || attributes.value(QStringLiteral("xml-roles")).split(u' ').contains(u"searchbox"))
            return {AX::searchField, AXError::success};
        // Entries that hide their text without saying so (GTK 4 with visibility off) are known by the
        // word that names them.
        int nameError = AXError::success;
        if (PasswordWords::mentionsPassword(nameOf(node, accessible, &nameError)))
            return {AX::secureTextField, AXError::success};
        if (const auto labelNode = labelOf(node, accessible, &code)) {
            if (AtspiAccessible* labelAccessible = resolve(*labelNode)) {
                if (PasswordWords::mentionsPassword(nameOf(*labelNode, labelAccessible, &nameError)))
                    return {AX::secureTextField, AXError::success};
            }
        }
        return {{}, AXError::noValue};
    }

    if (attribute == AX::identifier) {
        if (const auto it = m_idMemo.constFind(node); it != m_idMemo.constEnd())
            return {*it, AXError::success};
        Chars id(atspi_accessible_get_accessible_id(accessible, &raw));
        return textRead(std::move(id), raw);
    }
    if (attribute == AX::domIdentifier || attribute == AX::placeholderValue) {
        int code = AXError::success;
        const QHash<QString, QString>& attributes = attributesOf(node, accessible, &code);
        if (code != AXError::success)
            return {{}, code};
        QString value;
        if (attribute == AX::domIdentifier) {
            value = attributes.value(QStringLiteral("id"));
        } else {
            value = attributes.value(QStringLiteral("placeholder-text"));
            if (value.isEmpty())
                value = attributes.value(QStringLiteral("placeholder"));
        }
        return {value, value.isEmpty() ? AXError::noValue : AXError::success};
    }
    if (attribute == AX::titleUIElement) {
        int code = AXError::success;
        const std::optional<FieldNode> target = labelOf(node, accessible, &code);
        if (code != AXError::success)
            return {{}, code};
        if (!target)
            return {{}, AXError::noValue};
        return {*target, AXError::success};
    }
    if (attribute == AX::title) {
        int nameError = AXError::success;
        const QString name = nameOf(node, accessible, &nameError);
        AccessibilityRead title{name, nameError};
        if (nameError == AXError::success && name.isEmpty())
            title.error = AXError::noValue;
        if (const auto text = title.string(); text && isTextRole(role)) {
            // Some toolkits name an empty field by its placeholder: that is no title.
            if (read(node, AX::placeholderValue).string() == text)
                return {{}, AXError::noValue};
        }
        return title;
    }
    if (attribute == AX::description) {
        if (const auto it = m_descriptionMemo.constFind(node); it != m_descriptionMemo.constEnd())
            return {*it, AXError::success};
        Chars description(atspi_accessible_get_description(accessible, &raw));
        return textRead(std::move(description), raw);
    }
    if (attribute == AX::value || attribute == AX::numberOfCharacters) {
        if (password)
            return {{}, AXError::noValue}; // never asked for, whatever the caller wants
        Ref<AtspiText> text(atspi_accessible_get_text_iface(accessible));
        if (!text)
            return {{}, AXError::noValue};
        if (attribute == AX::numberOfCharacters) {
            const gint count = atspi_text_get_character_count(text.get(), &raw);
            Error error(raw);
            if (raw)
                return {{}, codeOf(raw)};
            return {qint64(count), AXError::success};
        }
        AccessibilityRead read = textOf(accessible, text.get());
        if (!isTextRole(role) || !hasStateNow(node, accessible, ATSPI_STATE_EDITABLE)) {
            // A web label that holds its field ("<label>Name <input></label>") stands for it by an
            // object replacement character: no part of its text.
            if (QString* shown = std::get_if<QString>(&read.value); shown && shown->contains(QChar(0xFFFC)))
                *shown = shown->remove(QChar(0xFFFC)).trimmed();
        }
        return read;
    }
    if (attribute == AX::url) {
        Ref<AtspiDocument> document(atspi_accessible_get_document_iface(accessible));
        if (!document)
            return {{}, AXError::noValue};
        for (const char* key : {"DocURL", "URI"}) {
            if (connectionOf(accessible)) {
                int code = AXError::success;
                const std::optional<QString> value = askOne(accessible, ATSPI_DBUS_INTERFACE_DOCUMENT,
                    "GetAttributeValue",
                    [key](DBusMessage* m) { dbus_message_append_args(m, DBUS_TYPE_STRING, &key, DBUS_TYPE_INVALID); },
                    m_wait.get(), &code, replyText);
                if (code == AXError::cannotComplete)
                    return {{}, code};
                if (value && !value->isEmpty())
                    return {*value, AXError::success};
                continue;
            }
            Chars value(atspi_document_get_document_attribute_value(document.get(), const_cast<gchar*>(key), &raw));
            if (raw) {
                Error error(raw);
                const int code = codeOf(raw);
                raw = nullptr;
                if (code == AXError::cannotComplete)
                    return {{}, code};
                continue;
            }
            if (value && *value.get())
                return {QString::fromUtf8(value.get()), AXError::success};
        }
        return {{}, AXError::noValue};
    }
    if (attribute == AX::children || attribute == AX::windows) {
        int code = AXError::success;
        auto children = childrenOf(accessible, &code);
        if (!children)
            return {{}, code};
        return {std::move(*children), AXError::success};
    }
    if (attribute == AX::focusedWindow) {
        int code = AXError::success;
        const std::optional<FieldNode> window = activeWindow(accessible, &code);
        if (code != AXError::success)
            return {{}, code};
        if (!window)
            return {{}, AXError::noValue};
        return {*window, AXError::success};
    }
    if (attribute == AX::parent) {
        if (connectionOf(accessible) && !_atspi_accessible_test_cache(accessible, ATSPI_CACHE_PARENT)) {
            int code = AXError::success;
            const std::optional<FieldNode> parent = askProperty(accessible, ATSPI_DBUS_INTERFACE_ACCESSIBLE,
                "Parent", m_wait.get(), &code, [this](DBusMessage* reply) { return variantElement(reply); });
            if (code != AXError::success)
                return {{}, code};
            if (!parent)
                return {{}, AXError::noValue};
            return {*parent, AXError::success};
        }
        Ref<AtspiAccessible> parent(atspi_accessible_get_parent(accessible, &raw));
        Error error(raw);
        if (raw)
            return {{}, codeOf(raw)};
        if (!parent)
            return {{}, AXError::noValue};
        return {remember(parent.get()), AXError::success};
    }
    if (attribute == AX::frame) {
        Ref<AtspiComponent> component(atspi_accessible_get_component_iface(accessible));
        if (!component)
            return {{}, AXError::noValue};
        AtspiRect* rect = atspi_component_get_extents(component.get(), ATSPI_COORD_TYPE_SCREEN, &raw);
        Error error(raw);
        if (raw || !rect) {
            g_free(rect);
            return {{}, raw ? codeOf(raw) : AXError::noValue};
        }
        const QRect frame(rect->x, rect->y, rect->width, rect->height);
        g_free(rect);
        return {frame, AXError::success};
    }
    if (attribute == AX::focused)
        return {hasStateNow(node, accessible, ATSPI_STATE_FOCUSED), AXError::success};
    return {{}, AXError::attributeUnsupported};
}

int LiveAccessibility::write(const FieldNode& node, const QString& attribute, const AccessibilityValue& value)
{
    if (!ensureInitialized())
        return AXError::cannotComplete;
    AtspiAccessible* accessible = resolve(node);
    if (!accessible && node.path == u"/org/a11y/atspi/accessible/root") {
        refreshApplications();
        accessible = resolve(node);
    }
    if (attribute == AX::focused) {
        if (!accessible)
            return AXError::invalidElement;
        if (value != AccessibilityValue(true))
            return AXError::attributeUnsupported;
        Ref<AtspiComponent> component(atspi_accessible_get_component_iface(accessible));
        if (!component)
            return AXError::attributeUnsupported;
        GError* raw = nullptr;
        atspi_component_grab_focus(component.get(), &raw);
        Error error(raw);
        return codeOf(raw);
    }
    if (attribute == QLatin1String("AXManualAccessibility")) {
        // Chromium builds its web tree once a client reads the application's attributes; asking its
        // active frame too covers browsers that wait for that.
        if (!accessible)
            return AXError::attributeUnsupported;
        GError* raw = nullptr;
        Table attributes(atspi_accessible_get_attributes(accessible, &raw));
        Error error(raw);
        if (raw)
            return codeOf(raw);
        const AccessibilityRead window = read(node, AX::focusedWindow);
        if (const auto frame = window.element()) {
            if (AtspiAccessible* frameAccessible = resolve(*frame))
                Table frameAttributes(atspi_accessible_get_attributes(frameAccessible, nullptr));
        }
        return AXError::success;
    }
    return AXError::attributeUnsupported;
}

bool LiveAccessibility::setTextContents(const FieldNode& node, const QString& text)
{
    if (!ensureInitialized())
        return false;
    AtspiAccessible* accessible = resolve(node);
    if (!accessible)
        return false;
    Ref<AtspiEditableText> editable(atspi_accessible_get_editable_text_iface(accessible));
    if (!editable)
        return false;
    GError* raw = nullptr;
    const gboolean done = atspi_editable_text_set_text_contents(editable.get(), text.toUtf8().constData(), &raw);
    Error error(raw);
    return done && !raw;
}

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
