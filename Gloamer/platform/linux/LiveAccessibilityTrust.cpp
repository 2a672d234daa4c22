#include "platform/linux/LiveAccessibilityTrust.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QLoggingCategory>
#include <QTimer>

namespace gloamer {

namespace {
Q_LOGGING_CATEGORY(lcTrust, "gloamer.trust")

const QString kService = QStringLiteral("org.a11y.Bus");
const QString kPath = QStringLiteral("/org/a11y/bus");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kStatus = QStringLiteral("org.a11y.Status");
const QString kIsEnabled = QStringLiteral("IsEnabled");
const QString kScreenReaderEnabled = QStringLiteral("ScreenReaderEnabled");
// A launcher that does not answer within this time counts as not running.
constexpr int kTimeoutMs = 1000;
} // namespace

LiveAccessibilityTrust::LiveAccessibilityTrust(std::optional<QDBusConnection> connection, QObject* parent)
    : AccessibilityTrust(parent), m_connection(std::move(connection))
{
    QTimer::singleShot(0, this, &LiveAccessibilityTrust::start);
}

void LiveAccessibilityTrust::start()
{
    if (m_started)
        return;
    m_started = true;
    if (!m_connection)
        m_connection = QDBusConnection::sessionBus();
    if (!m_connection->isConnected()) {
        qCWarning(lcTrust) << "no session bus: accessibility counts as off";
        markAnswered();
        return;
    }
    // Both subscriptions name no sender: a signal hook on a well-known name makes Qt look its owner up
    // with a blocking call. The path and the interface argument are specific enough.
    m_connection->connect(QString(), kPath, kProperties, QStringLiteral("PropertiesChanged"), {kStatus}, QString(),
        this, SLOT(propertiesChanged(QDBusMessage)));
    m_ownerWatcher = new QDBusServiceWatcher(kService, *m_connection, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(m_ownerWatcher, &QDBusServiceWatcher::serviceOwnerChanged, this,
        [this](const QString&, const QString&, const QString& newOwner) { ownerChanged(newOwner); });
    refresh();
}

void LiveAccessibilityTrust::refresh()
{
    if (!m_started) {
        // Runs once the event loop does; the first read follows then anyway.
        return;
    }
    if (!m_connection->isConnected())
        return;
    if (m_readPending) {
        // One read at a time; a refresh asked for meanwhile reads again once it is answered, so a
        // change between the two is not missed.
        m_readAgain = true;
        return;
    }
    m_readPending = true;
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kProperties, QStringLiteral("GetAll"));
    message << kStatus;
    // Reading must not start the launcher: trust describes what runs.
    message.setAutoStartService(false);
    auto* call = new QDBusPendingCallWatcher(m_connection->asyncCall(message, kTimeoutMs), this);
    connect(call, &QDBusPendingCallWatcher::finished, this, &LiveAccessibilityTrust::readStatusReply);
}

void LiveAccessibilityTrust::readStatusReply(QDBusPendingCallWatcher* call)
{
    call->deleteLater();
    m_readPending = false;
    const QDBusPendingReply<QVariantMap> reply = *call;
    if (reply.isError()) {
        update(false, false, false);
    } else {
        const QVariantMap values = reply.value();
        update(true, values.value(kIsEnabled).toBool(), values.value(kScreenReaderEnabled).toBool());
    }
    if (m_readAgain) {
        m_readAgain = false;
        refresh();
    }
}

void LiveAccessibilityTrust::propertiesChanged(const QDBusMessage& message)
{
    const QVariantList arguments = message.arguments();
    if (arguments.size() < 2 || arguments.at(0).toString() != kStatus)
        return;
    const QVariantMap changed = qdbus_cast<QVariantMap>(arguments.at(1));
    bool isEnabled = m_isEnabled;
    bool screenReaderEnabled = m_screenReaderEnabled;
    if (changed.contains(kIsEnabled))
        isEnabled = changed.value(kIsEnabled).toBool();
    if (changed.contains(kScreenReaderEnabled))
        screenReaderEnabled = changed.value(kScreenReaderEnabled).toBool();
    update(true, isEnabled, screenReaderEnabled);
    if (arguments.size() >= 3) {
        const QStringList invalidated = qdbus_cast<QStringList>(arguments.at(2));
        if (invalidated.contains(kIsEnabled) || invalidated.contains(kScreenReaderEnabled))
            refresh();
    }
}

void LiveAccessibilityTrust::ownerChanged(const QString& newOwner)
{
    if (newOwner.isEmpty()) {
        update(false, false, false);
        return;
    }
    // A new launcher: its settings are its own.
    refresh();
}

void LiveAccessibilityTrust::requestTrust(RequestDone done)
{
    if (!m_started)
        start();
    if (!m_connection->isConnected()) {
        if (done)
            QTimer::singleShot(0, this, [done] { done(false); });
        return;
    }
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kProperties, QStringLiteral("Set"));
    message << kStatus << kIsEnabled << QVariant::fromValue(QDBusVariant(true));
    // Unlike a read, asking may start the launcher.
    auto* call = new QDBusPendingCallWatcher(m_connection->asyncCall(message, kTimeoutMs), this);
    // The launcher announces the switch with PropertiesChanged, and a launcher the call started shows
    // up as a new owner of its name; both update the answer, so the reply only tells a refusal.
    connect(call, &QDBusPendingCallWatcher::finished, this, [done = std::move(done)](QDBusPendingCallWatcher* reply) {
        reply->deleteLater();
        if (reply->isError())
            qCWarning(lcTrust) << "accessibility could not be switched on:" << reply->error().message();
        if (done)
            done(!reply->isError());
    });
}

void LiveAccessibilityTrust::update(bool busUp, bool isEnabled, bool screenReaderEnabled)
{
    m_busUp = busUp;
    m_isEnabled = busUp && isEnabled;
    m_screenReaderEnabled = busUp && screenReaderEnabled;
    publish();
    markAnswered();
}

void LiveAccessibilityTrust::markAnswered()
{
    if (m_answered)
        return;
    m_answered = true;
    emit answered();
}

void LiveAccessibilityTrust::publish()
{
    const bool trusted = m_busUp && (m_isEnabled || m_screenReaderEnabled);
    if (trusted == m_trusted)
        return;
    m_trusted = trusted;
    emit trustChanged(trusted);
}

} // namespace gloamer
