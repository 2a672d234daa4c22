#include "platform/linux/LiveAccessibilityGrantSystem.h"

#include "platform/AccessibilityTrust.h"
#include "platform/Screens.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QMetaObject>
#include <QThreadPool>
#include <QTimer>

namespace gloamer {

namespace {
// The bus launcher answers at once when it runs; one that must first be started gets longer.
constexpr int getAddressTimeoutMs = 3000;

bool under(const QString& path, const QString& folder)
{
    QString prefix = folder;
    if (!prefix.endsWith(u'/'))
        prefix += u'/';
    return path.startsWith(prefix);
}
} // namespace

LiveAccessibilityGrantSystem::LiveAccessibilityGrantSystem(AccessibilityTrust& trust, Screens* screens,
    QString executablePath, QString homePath, std::optional<QDBusConnection> connection)
    : m_trust(trust), m_screens(screens), m_executablePath(std::move(executablePath)), m_homePath(std::move(homePath)),
      m_connection(std::move(connection))
{
}

LiveAccessibilityGrantSystem::~LiveAccessibilityGrantSystem() = default;

AppLocation LiveAccessibilityGrantSystem::locate(const QString& executablePath, const QString& homePath)
{
    const bool installed = under(executablePath, QStringLiteral("/usr"))
        || under(executablePath, QStringLiteral("/opt"))
        || (!homePath.isEmpty() && under(executablePath, homePath + QStringLiteral("/.local")));
    return {installed ? AppLocation::Kind::installed : AppLocation::Kind::elsewhere, std::nullopt};
}

AppLocation LiveAccessibilityGrantSystem::location()
{
    if (!m_location)
        m_location = locate(m_executablePath, m_homePath);
    return *m_location;
}

void LiveAccessibilityGrantSystem::resetEntry(std::function<void(int status)> done)
{
    // A blocking call, since the launcher may have to be started first: on a worker, never on the
    // main thread. Asking for the bus's address starts it when it can be started.
    QDBusConnection connection = m_connection ? *m_connection : QDBusConnection::sessionBus();
    QPointer<QObject> receiver(&m_receiver);
    QThreadPool::globalInstance()->start([connection, receiver, done = std::move(done)]() mutable {
        int status = 1;
        if (connection.isConnected()) {
            QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"),
                QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
            const QDBusMessage reply = connection.call(call, QDBus::Block, getAddressTimeoutMs);
            if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()
                && !reply.arguments().constFirst().toString().isEmpty())
                status = 0;
        }
        // Checked on the main thread, where the receiver is destroyed.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [receiver, done = std::move(done), status] {
                if (receiver)
                    done(status);
            },
            Qt::QueuedConnection);
    });
}

void LiveAccessibilityGrantSystem::prompt(std::function<void(bool accepted)> done)
{
    m_trust.requestTrust(std::move(done));
}

void LiveAccessibilityGrantSystem::moveToApplications(std::function<void(MoveOutcome)> done)
{
    // The session-wide switch does not depend on where the program lies: nothing to move.
    QTimer::singleShot(
        0, &m_receiver, [done = std::move(done)] { done(MoveOutcome::failed(MoveFailure::copyFailed)); });
}

std::vector<QRectF> LiveAccessibilityGrantSystem::screenVisibleFrames()
{
    std::vector<QRectF> frames;
    if (m_screens)
        for (const ScreenInfo& screen : m_screens->screens())
            frames.push_back(screen.visibleFrame);
    return frames;
}

} // namespace gloamer
