// The accessibility layer's life: the bus found before AT-SPI may start, the applications on it, the
// handles kept of their elements and the memos that last one turn of the event loop.
#include "platform/linux/LiveAccessibility.h"

#include "platform/linux/AtspiHandles.h"
#include "platform/linux/PendingReply.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDateTime>
#include <QPointer>
#include <QThreadPool>
#include <QTimer>
#include <QUuid>

#include <memory>
#include <utility>

namespace gloamer {

using namespace atspi;

namespace {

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
    m_focusInApplication.remove(busName);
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

} // namespace gloamer
