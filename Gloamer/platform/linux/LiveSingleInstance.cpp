#include "platform/linux/LiveSingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLoggingCategory>
#include <QPointer>
#include <QRegularExpression>
#include <QStandardPaths>

Q_LOGGING_CATEGORY(lcInstance, "gloamer.instance")

namespace gloamer {

namespace {
constexpr int kConnectTimeoutMs = 1000;
constexpr qint64 kMaxMessage = 64;
const QByteArray kReopen = QByteArrayLiteral("reopen\n");
} // namespace

LiveSingleInstance::LiveSingleInstance(QString socketPath, QObject* parent)
    : SingleInstance(parent), m_socketPath(std::move(socketPath))
{
}

LiveSingleInstance::~LiveSingleInstance()
{
    if (m_server)
        m_server->close(); // removes the socket file
}

QString LiveSingleInstance::defaultSocketPath()
{
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty())
        dir = QDir::tempPath();
    QString display = QString::fromLocal8Bit(qgetenv("DISPLAY"));
    display.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9.]")), QStringLiteral("_"));
    if (display.isEmpty())
        display = QStringLiteral("nodisplay");
    return dir + QStringLiteral("/gloamer-") + display + QStringLiteral(".sock");
}

InstanceClaim LiveSingleInstance::claim()
{
    if (m_server)
        return InstanceClaim::primary;
    if (forwardToRunningInstance())
        return InstanceClaim::forwarded;
    if (listen())
        return InstanceClaim::primary;
    // Another launch may have won the race between our connect and our listen.
    if (forwardToRunningInstance())
        return InstanceClaim::forwarded;
    return InstanceClaim::failed;
}

bool LiveSingleInstance::forwardToRunningInstance()
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return false;
    socket.write(kReopen);
    const bool sent = socket.waitForBytesWritten(kConnectTimeoutMs);
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(kConnectTimeoutMs);
    if (!sent)
        qCWarning(lcInstance) << "running instance accepted the connection but not the reopen request";
    return true;
}

bool LiveSingleInstance::listen()
{
    auto* server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // Nobody answered, so a socket file still there is left from an instance that died.
    QLocalServer::removeServer(m_socketPath);
    if (!server->listen(m_socketPath)) {
        qCWarning(lcInstance) << "cannot listen at" << m_socketPath << ":" << server->errorString();
        delete server;
        return false;
    }
    m_server = server;
    connect(m_server, &QLocalServer::newConnection, this, &LiveSingleInstance::acceptConnections);
    return true;
}

void LiveSingleInstance::acceptConnections()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        QPointer<QLocalSocket> guard(socket);
        auto readRequest = [this, guard] {
            if (!guard)
                return;
            // Only a short fixed request is expected; anything longer or different is dropped.
            if (guard->bytesAvailable() > kMaxMessage) {
                guard->abort();
                return;
            }
            if (!guard->canReadLine())
                return;
            const QByteArray line = guard->readLine(kMaxMessage);
            guard->disconnectFromServer();
            if (line == kReopen)
                emit reopenRequested();
        };
        connect(socket, &QLocalSocket::readyRead, this, readRequest);
        readRequest();
    }
}

} // namespace gloamer
