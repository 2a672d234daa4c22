#include "platform/linux/PortalIntroduction.h"

#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>

namespace gloamer::DesktopPortal {

Introduction introduce(int boundMs)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return Introduction::absent;
    // A read the appearance makes anyway; the portal starts on it where the bus activates it.
    QDBusMessage message = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.portal.Desktop"),
        QStringLiteral("/org/freedesktop/portal/desktop"), QStringLiteral("org.freedesktop.portal.Settings"),
        QStringLiteral("Read"));
    message << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme");
    const QDBusMessage reply = bus.call(message, QDBus::Block, boundMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return Introduction::answered;
    switch (QDBusError(reply).type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::Disconnected:
        return Introduction::absent;
    case QDBusError::NoReply:
    case QDBusError::Timeout:
    case QDBusError::TimedOut:
        return Introduction::late;
    case QDBusError::AccessDenied:
        return Introduction::refused;
    default:
        // An unknown setting is refused only after the caller was told apart.
        return reply.errorName() == QLatin1String("org.freedesktop.portal.Error.NotFound") ? Introduction::answered
                                                                                          : Introduction::refused;
    }
}

} // namespace gloamer::DesktopPortal
