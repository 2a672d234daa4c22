#pragma once

#include <QByteArray>
#include <QString>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace gloamer::test {

// A display name of the test's own that forwards every connection to a real X server, and can break
// the connections made through it for writing alone: a client's next request then meets a closed
// socket while its reads still work, as when the server goes away in the middle of that client's
// write. Which of a dying server's sockets a program notices first is otherwise a race.
class BreakableDisplay {
public:
    ~BreakableDisplay() { stop(); }

    testing::AssertionResult start(const QString& realDisplay)
    {
        const QString number = realDisplay.section(u':', 1).section(u'.', 0, 0);
        m_serverPath = QByteArray("/tmp/.X11-unix/X") + number.toLatin1();
        if (::pipe2(m_wake, O_CLOEXEC) != 0)
            return testing::AssertionFailure() << "no pipe";
        for (int candidate = 300; candidate < 400 && m_listener < 0; ++candidate)
            claim(candidate);
        if (m_listener < 0)
            return testing::AssertionFailure() << "no free display number for the forwarding display";
        m_pump = std::thread([this] { pump(); });
        return testing::AssertionSuccess();
    }

    // Every connection made so far refuses the client's further writes.
    void breakWrites()
    {
        std::lock_guard lock(m_lock);
        for (Link& link : m_links)
            if (!link.broken) {
                ::shutdown(link.client, SHUT_RD);
                link.broken = true;
            }
        wake();
    }

    QString name;

private:
    struct Link {
        int client = -1;
        int server = -1;
        bool broken = false;
    };

    // Takes a display number the way X servers do: its lock file keeps other servers off it.
    void claim(int candidate)
    {
        const QByteArray lockPath = QByteArray("/tmp/.X") + QByteArray::number(candidate) + "-lock";
        int lockFile = ::open(lockPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
        if (lockFile < 0 && holderIsGone(lockPath)) {
            ::unlink(lockPath.constData());
            lockFile = ::open(lockPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0444);
        }
        if (lockFile < 0)
            return;
        char pid[16];
        const int length = std::snprintf(pid, sizeof pid, "%10d\n", int(::getpid()));
        [[maybe_unused]] const ssize_t written = ::write(lockFile, pid, std::size_t(length));
        ::close(lockFile);

        const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const QByteArray path = QByteArray("/tmp/.X11-unix/X") + QByteArray::number(candidate);
        sockaddr_un address = {};
        address.sun_family = AF_UNIX;
        // The abstract name, which X clients on Linux try first.
        std::memcpy(address.sun_path + 1, path.constData(), std::size_t(path.size()));
        const auto size = socklen_t(offsetof(sockaddr_un, sun_path) + 1 + std::size_t(path.size()));
        if (::bind(listener, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener, 16) != 0) {
            ::close(listener);
            ::unlink(lockPath.constData());
            return;
        }
        m_listener = listener;
        m_lockPath = lockPath;
        name = QStringLiteral(":%1").arg(candidate);
    }

    // A lock left by a run that was killed, as X servers judge one: its process is gone.
    static bool holderIsGone(const QByteArray& lockPath)
    {
        char text[16] = {};
        const int fd = ::open(lockPath.constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            return false;
        const ssize_t n = ::read(fd, text, sizeof text - 1);
        ::close(fd);
        const int pid = n > 0 ? std::atoi(text) : 0;
        return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
    }

    int connectToServer() const
    {
        for (bool abstract : {true, false}) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un address = {};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path + (abstract ? 1 : 0), m_serverPath.constData(), std::size_t(m_serverPath.size()));
            const auto size = socklen_t(
                offsetof(sockaddr_un, sun_path) + (abstract ? 1 : 0) + std::size_t(m_serverPath.size()) + (abstract ? 0 : 1));
            if (::connect(fd, reinterpret_cast<sockaddr*>(&address), size) == 0)
                return fd;
            ::close(fd);
        }
        return -1;
    }

    static constexpr int kMaxPassedFds = 16;

    // Moves what one read gives from `from` to `to`, with the descriptors passed along with it (Qt
    // hands the server its shared-memory segments that way): false once either side is closed.
    static bool forward(int from, int to, char* buffer, std::size_t size)
    {
        alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int) * kMaxPassedFds)];
        iovec chunk{buffer, size};
        msghdr message = {};
        message.msg_iov = &chunk;
        message.msg_iovlen = 1;
        message.msg_control = control;
        message.msg_controllen = sizeof control;
        const ssize_t n = ::recvmsg(from, &message, MSG_CMSG_CLOEXEC);
        if (n <= 0)
            return false;
        std::vector<int> fds;
        for (cmsghdr* header = CMSG_FIRSTHDR(&message); header; header = CMSG_NXTHDR(&message, header))
            if (header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS) {
                const std::size_t count = (header->cmsg_len - CMSG_LEN(0)) / sizeof(int);
                const int* passed = reinterpret_cast<const int*>(CMSG_DATA(header));
                fds.insert(fds.end(), passed, passed + count);
            }
        bool sent = true;
        const char* data = buffer;
        ssize_t left = n;
        while (left > 0 && sent) {
            iovec out{const_cast<char*>(data), std::size_t(left)};
            msghdr reply = {};
            reply.msg_iov = &out;
            reply.msg_iovlen = 1;
            alignas(cmsghdr) char outControl[CMSG_SPACE(sizeof(int) * kMaxPassedFds)];
            if (!fds.empty()) {
                // The descriptors go with the first byte of the data they came with.
                reply.msg_control = outControl;
                reply.msg_controllen = CMSG_SPACE(sizeof(int) * fds.size());
                cmsghdr* header = CMSG_FIRSTHDR(&reply);
                header->cmsg_level = SOL_SOCKET;
                header->cmsg_type = SCM_RIGHTS;
                header->cmsg_len = CMSG_LEN(sizeof(int) * fds.size());
                std::memcpy(CMSG_DATA(header), fds.data(), sizeof(int) * fds.size());
            }
            const ssize_t written = ::sendmsg(to, &reply, MSG_NOSIGNAL);
            if (written < 0 && errno == EINTR)
                continue;
            sent = written > 0;
            for (int fd : fds)
                ::close(fd);
            fds.clear();
            data += written;
            left -= written;
        }
        for (int fd : fds)
            ::close(fd);
        return sent;
    }

    void wake()
    {
        const char byte = 0;
        [[maybe_unused]] const ssize_t n = ::write(m_wake[1], &byte, 1);
    }

    void pump()
    {
        char buffer[65536];
        while (!m_stopping) {
            std::vector<pollfd> fds{{m_listener, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
            std::vector<Link> links;
            {
                std::lock_guard lock(m_lock);
                links = m_links;
            }
            for (const Link& link : links) {
                // A broken link's client side reads end-of-file here for good; only the server speaks.
                fds.push_back({link.broken ? -1 : link.client, POLLIN, 0});
                fds.push_back({link.server, POLLIN, 0});
            }
            if (::poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR)
                return;
            if (fds[1].revents) {
                char drained[64];
                [[maybe_unused]] const ssize_t n = ::read(m_wake[0], drained, sizeof drained);
                continue;
            }
            if (fds[0].revents & POLLIN) {
                const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                const int server = client < 0 ? -1 : connectToServer();
                if (server >= 0) {
                    std::lock_guard lock(m_lock);
                    m_links.push_back({client, server, false});
                } else if (client >= 0) {
                    ::close(client);
                }
            }
            for (std::size_t i = 0; i < links.size(); ++i) {
                const Link& link = links[i];
                bool closed = false;
                if (fds[2 + 2 * i].revents)
                    closed = !forward(link.client, link.server, buffer, sizeof buffer);
                if (!closed && fds[3 + 2 * i].revents)
                    closed = !forward(link.server, link.client, buffer, sizeof buffer);
                if (closed) {
                    std::lock_guard lock(m_lock);
                    for (auto it = m_links.begin(); it != m_links.end(); ++it)
                        if (it->client == link.client) {
                            // Broken since this round began: its end-of-file is ours, not the client's.
                            if (it->broken && !link.broken)
                                break;
                            ::close(it->client);
                            ::close(it->server);
                            m_links.erase(it);
                            break;
                        }
                }
            }
        }
    }

    void stop()
    {
        {
            // A send blocked on a client that stopped reading returns, and the pump with it.
            std::lock_guard lock(m_lock);
            for (const Link& link : m_links) {
                ::shutdown(link.client, SHUT_RDWR);
                ::shutdown(link.server, SHUT_RDWR);
            }
        }
        if (m_pump.joinable()) {
            m_stopping = true;
            wake();
            m_pump.join();
        }
        for (const Link& link : m_links) {
            ::close(link.client);
            ::close(link.server);
        }
        m_links.clear();
        if (m_listener >= 0)
            ::close(m_listener);
        m_listener = -1;
        if (!m_lockPath.isEmpty())
            ::unlink(m_lockPath.constData());
        m_lockPath.clear();
        for (int& end : m_wake)
            if (end >= 0) {
                ::close(end);
                end = -1;
            }
    }

    QByteArray m_serverPath;
    QByteArray m_lockPath;
    int m_listener = -1;
    int m_wake[2] = {-1, -1};
    std::atomic<bool> m_stopping{false};
    std::mutex m_lock;
    std::vector<Link> m_links;
    std::thread m_pump;
};

} // namespace gloamer::test
