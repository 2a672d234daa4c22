#include "platform/linux/LiveAccessibilityTrust.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>
#include <QDBusVariant>

namespace gloamer {

namespace {
const QString kService = QStringLiteral("org.a11y.Bus");
const QString kPath = QStringLiteral("/org/a11y/bus");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kStatus = QStringLiteral("org.a11y.Status");
const QString kBus = QStringLiteral("org.a11y.Bus");
constexpr int kTimeoutMs = 250;
} // namespace

bool LiveAccessibilityTrust::isTrusted() const
{
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected())
        return false;
    QDBusInterface bus(kService, kPath, kBus, session);
    bus.setTimeout(kTimeoutMs);
    const QDBusReply<QString> address = bus.call(QStringLiteral("GetAddress"));
    if (!address.isValid() || address.value().isEmpty())
        return false;
    QDBusInterface properties(kService, kPath, kProperties, session);
    properties.setTimeout(kTimeoutMs);
    const QDBusReply<QDBusVariant> enabled =
        properties.call(QStringLiteral("Get"), kStatus, QStringLiteral("IsEnabled"));
    return enabled.isValid() && enabled.value().variant().toBool();
}

bool LiveAccessibilityTrust::requestTrust()
{
    QDBusConnection session = QDBusConnection::sessionBus();
    if (session.isConnected()) {
        QDBusInterface properties(kService, kPath, kProperties, session);
        properties.setTimeout(kTimeoutMs);
        properties.call(QStringLiteral("Set"), kStatus, QStringLiteral("IsEnabled"),
                        QVariant::fromValue(QDBusVariant(true)));
    }
    return isTrusted();
}

} // namespace gloamer
