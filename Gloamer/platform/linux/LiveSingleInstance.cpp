#include "platform/linux/LiveSingleInstance.h"

#include "platform/DisplayName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <sys/un.h>
#include <unistd.h>

Q_LOGGING_CATEGORY(lcInstance, "gloamer.instance")

namespace gloamer {

namespace {
constexpr int kConnectTimeoutMs = 1000;
constexpr qsizetype kMaxMessage = 64;
const QByteArray kReopen = QByteArrayLiteral("reopen\n");

QString lastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// The address of a socket path, or nothing when the path does not fit one (108 bytes with its end).
std::optional<sockaddr_un> addressOf(const QByteArray& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || size_t(path.size()) >= sizeof(address.sun_path))
        return std::nullopt;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return address;
}

class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : m_fd(fd) { }
    ~FileDescriptor() { reset(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }
    void reset()
    {
        if (m_fd >= 0)
            ::close(std::exchange(m_fd, -1));
    }

private:
    int m_fd;
};
} // namespace

struct LiveSingleInstance::Client {
    std::unique_ptr<QSocketNotifier> notifier;
    QByteArray received;
};

LiveSingleInstance::LiveSingleInstance(QString socketPath, QObject* parent)
    : SingleInstance(parent), m_socketPath(std::move(socketPath))
{
}

LiveSingleInstance::~LiveSingleInstance()
{
    for (auto& [fd, client] : m_clients) {
        client->notifier.reset();
        ::close(fd);
    }
    if (m_listener >= 0) {
        delete m_listenerNotifier;
        ::close(m_listener);
        // The place is free for the next instance.
        ::unlink(QFile::encodeName(m_socketPath).constData());
    }
}

QString LiveSingleInstance::defaultSocketPath(const QString& privateFolder)
{
    // Qt answers a runtime folder only once it found it this user's own and closed to others; without
    // one (no XDG_RUNTIME_DIR, and "runtime-<user>" in the temporary folder taken by someone else) the
    // place is one of this user's own, never a name anyone could take first in a shared folder.
    QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (dir.isEmpty()) {
        dir = privateFolder;
        QDir().mkpath(QFileInfo(dir).absolutePath());
        ::mkdir(QFile::encodeName(dir).constData(), 0700);
    }
    // Named by the display it is, however DISPLAY spells it.
    QString display = DisplayName::canonical(QString::fromLocal8Bit(qgetenv("DISPLAY")));
    display.replace(QRegularExpression(QStringLiteral("[^A-Za-z0-9.]")), QStringLiteral("_"));
    if (display.isEmpty())
        display = QStringLiteral("nodisplay");
    return dir + QStringLiteral("/gloamer-") + display + QStringLiteral(".sock");
}

InstanceClaim LiveSingleInstance::claim()
{
    if (m_listener >= 0)
        return InstanceClaim::primary;
    // Whoever else can write the folder could stand in for a running instance there, or hold the turn
    // below for good.
    struct stat folder { };
    if (::stat(QFile::encodeName(QFileInfo(m_socketPath).absolutePath()).constData(), &folder) == 0
        && (!S_ISDIR(folder.st_mode) || folder.st_uid != ::geteuid() || (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0)) {
        qCWarning(lcInstance) << "cannot listen at" << m_socketPath << ": the folder is not private to this user";
        return InstanceClaim::failed;
    }
    // Launches on one display take turns at looking for a running instance and, finding none, taking
    // its place, so two launches at the same moment cannot both find the place free and both take it.
    // The turn is held only that long; forwarding the request happens after it. Without the lock file
    // (its folder missing) the claim goes on alone, and fails where the socket cannot be made either.
    FileDescriptor turn(::open(QFile::encodeName(m_socketPath + QStringLiteral(".lock")).constData(),
        O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (turn.get() >= 0) {
        while (::flock(turn.get(), LOCK_EX) != 0 && errno == EINTR) { }
    }
    int running = connectToRunningInstance();
    if (running < 0) {
        if (listen())
            return InstanceClaim::primary;
        // A launch that takes no turns (an earlier version) may have won the place meanwhile.
        running = connectToRunningInstance();
        if (running < 0)
            return InstanceClaim::failed;
    }
    turn.reset();
    FileDescriptor connection(running);
    sendReopen(connection.get());
    return InstanceClaim::forwarded;
}

int LiveSingleInstance::connectToRunningInstance()
{
    const auto address = addressOf(QFile::encodeName(m_socketPath));
    if (!address)
        return -1;
    FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (socket.get() < 0)
        return -1;
    // A running instance that does not take the connection (its backlog full) or the request, or does
    // not hang up, is waited for this long at each step.
    const timeval timeout{kConnectTimeoutMs / 1000, (kConnectTimeoutMs % 1000) * 1000};
    ::setsockopt(socket.get(), SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    ::setsockopt(socket.get(), SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    // Nobody listens there: no file, a file left by a dead instance, or a refusal.
    if (::connect(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof(*address)) != 0)
        return -1;
    // Only an instance of this user is one: another user's process there (root passes the socket's own
    // mode) would learn of every launch and end it unseen. It is taken for nobody, and its place taken.
    ucred peer{};
    socklen_t size = sizeof(peer);
    if (::getsockopt(socket.get(), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || peer.uid != ::geteuid()) {
        qCWarning(lcInstance) << "a process of another user listens at" << m_socketPath
                              << "; not taken for a running instance";
        return -1;
    }
    return socket.release();
}

void LiveSingleInstance::sendReopen(int socket)
{
    qsizetype sent = 0;
    while (sent < kReopen.size()) {
        const ssize_t n = ::send(socket, kReopen.constData() + sent, size_t(kReopen.size() - sent), MSG_NOSIGNAL);
        if (n > 0)
            sent += n;
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break;
    }
    if (sent < kReopen.size()) {
        qCWarning(lcInstance) << "running instance accepted the connection but not the reopen request";
        return;
    }
    // The running instance hangs up once it has read the request.
    ::shutdown(socket, SHUT_WR);
    char sink[64];
    for (;;) {
        const ssize_t n = ::recv(socket, sink, sizeof(sink), 0);
        if (n > 0 || (n < 0 && errno == EINTR))
            continue;
        break;
    }
}

bool LiveSingleInstance::listen()
{
    const QByteArray path = QFile::encodeName(m_socketPath);
    const auto address = addressOf(path);
    // Bound under a name of its own and moved into place once it is private to the user, so the socket
    // never stands at its place open to others, not even for a moment.
    const QByteArray staging = path + ".new." + QByteArray::number(qint64(::getpid()));
    const auto stagingAddress = addressOf(staging);
    if (!address || !stagingAddress) {
        qCWarning(lcInstance) << "cannot listen at" << m_socketPath << ": the path is too long for a socket";
        return false;
    }
    FileDescriptor listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    if (listener.get() < 0) {
        qCWarning(lcInstance) << "cannot make a socket for" << m_socketPath << ":" << lastError();
        return false;
    }
    ::unlink(staging.constData());
    if (::bind(listener.get(), reinterpret_cast<const sockaddr*>(&*stagingAddress), sizeof(*stagingAddress)) != 0) {
        qCWarning(lcInstance) << "cannot listen at" << m_socketPath << ":" << lastError();
        return false;
    }
    // Nobody answered while this launch holds the turn, so a socket file still there is left from an
    // instance that died; the rename takes its place.
    if (::chmod(staging.constData(), S_IRUSR | S_IWUSR) != 0 || ::listen(listener.get(), SOMAXCONN) != 0
        || ::rename(staging.constData(), path.constData()) != 0) {
        qCWarning(lcInstance) << "cannot listen at" << m_socketPath << ":" << lastError();
        ::unlink(staging.constData());
        return false;
    }
    m_listener = listener.release();
    m_listenerNotifier = new QSocketNotifier(qintptr(m_listener), QSocketNotifier::Read, this);
    connect(m_listenerNotifier, &QSocketNotifier::activated, this, &LiveSingleInstance::acceptConnections);
    return true;
}

void LiveSingleInstance::acceptConnections()
{
    for (;;) {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            return;
        }
        auto client = std::make_unique<Client>();
        client->notifier = std::make_unique<QSocketNotifier>(qintptr(fd), QSocketNotifier::Read);
        connect(client->notifier.get(), &QSocketNotifier::activated, this, [this, fd] { readFrom(fd); });
        m_clients.emplace(fd, std::move(client));
        readFrom(fd);
    }
}

void LiveSingleInstance::readFrom(int fd)
{
    const auto found = m_clients.find(fd);
    if (found == m_clients.end())
        return;
    Client& client = *found->second;
    char buffer[256];
    bool closed = false;
    for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof(buffer), 0);
        if (n > 0) {
            client.received.append(buffer, n);
            // Only a short fixed request is expected; anything longer is dropped unread.
            if (client.received.size() > kMaxMessage) {
                drop(fd);
                return;
            }
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        closed = n == 0 || errno != EAGAIN;
        break;
    }
    const qsizetype end = client.received.indexOf('\n');
    if (end < 0) {
        if (closed)
            drop(fd);
        return;
    }
    // One request a connection; anything but the reopen request is ignored. Hanging up tells the
    // sender it was read.
    const bool reopen = client.received.left(end + 1) == kReopen;
    drop(fd);
    if (reopen)
        emit reopenRequested();
}

void LiveSingleInstance::drop(int fd)
{
    const auto found = m_clients.find(fd);
    if (found == m_clients.end())
        return;
    // The notifier may be the one whose signal runs now: it goes once control is back in the loop.
    QSocketNotifier* notifier = found->second->notifier.release();
    notifier->setEnabled(false);
    notifier->deleteLater();
    m_clients.erase(found);
    ::close(fd);
}

} // namespace gloamer
