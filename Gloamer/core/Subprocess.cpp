#include "core/Subprocess.h"

#include <QFile>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace gloamer {

namespace {

QString systemError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

class Pipe {
public:
    bool open() { return ::pipe2(m_fds.data(), O_CLOEXEC) == 0; }
    ~Pipe() { closeRead(), closeWrite(); }
    int readEnd() const { return m_fds[0]; }
    int writeEnd() const { return m_fds[1]; }
    void closeRead() { closeOne(0); }
    void closeWrite() { closeOne(1); }

private:
    void closeOne(int i)
    {
        if (m_fds[i] >= 0)
            ::close(m_fds[i]);
        m_fds[i] = -1;
    }
    std::array<int, 2> m_fds{-1, -1};
};

using Clock = std::chrono::steady_clock;

// Reads both streams as they come, so a child that fills one pipe while we wait on the other never
// stalls. Returns false when the deadline passed first.
// `deadline` of time_point::max() means none.
bool drain(Pipe& out, Pipe& err, QByteArray& errorBytes, Clock::time_point deadline)
{
    char buffer[65536];
    bool outOpen = true;
    bool errOpen = true;
    while (outOpen || errOpen) {
        int timeout = -1;
        if (deadline != Clock::time_point::max()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0)
                return false;
            timeout = int(std::min<long long>(left, 1 << 30));
        }
        pollfd fds[2] = {{outOpen ? out.readEnd() : -1, POLLIN, 0}, {errOpen ? err.readEnd() : -1, POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeout);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            return true; // cannot wait on the pipes any more; the exit status still comes
        }
        if (ready == 0)
            continue; // re-check the deadline
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || fds[i].revents == 0)
                continue;
            const ssize_t n = ::read(fds[i].fd, buffer, sizeof buffer);
            if (n < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (n <= 0) {
                (i == 0 ? outOpen : errOpen) = false;
                continue;
            }
            if (i == 1)
                errorBytes.append(buffer, n);
        }
    }
    return true;
}

// Waits until the child has exited or the deadline has passed; false in the second case. A child may
// close both pipes long before it ends, so the time limit must cover this wait as well.
bool exitsBefore(pid_t pid, Clock::time_point deadline)
{
    if (deadline == Clock::time_point::max())
        return true;
    const int handle = int(::syscall(SYS_pidfd_open, pid, 0));
    if (handle < 0)
        return true; // no process handles on this kernel: the wait is unbounded as before
    bool exited = false;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd fd{handle, POLLIN, 0};
        const int ready = ::poll(&fd, 1, int(std::clamp<long long>(left, 0, 1 << 30)));
        if (ready > 0 || (ready < 0 && errno != EINTR)) {
            exited = true; // (when it cannot be watched any more, the plain wait follows)
            break;
        }
        if (ready == 0 && left <= 0)
            break;
    }
    ::close(handle);
    return exited;
}

int waitForExit(pid_t pid)
{
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR)
            return -1;
    }
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    if (WIFSIGNALED(status))
        return WTERMSIG(status);
    return -1;
}

QString decodeUtf8(const QByteArray& bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(bytes);
    if (decoder.hasError())
        return {};
    return text;
}

} // namespace

Subprocess::Result Subprocess::run(
    const QString& executable, const QStringList& arguments, std::optional<std::chrono::milliseconds> timeLimit)
{
    const auto failedToStart = [&](int error) {
        return Result{-1, QStringLiteral("could not start %1: %2").arg(executable, systemError(error)), false};
    };
    const Clock::time_point deadline = timeLimit ? Clock::now() + *timeLimit : Clock::time_point::max();

    Pipe out, err;
    if (!out.open() || !err.open())
        return failedToStart(errno);

    std::vector<QByteArray> storage;
    storage.reserve(size_t(arguments.size()) + 1);
    storage.push_back(QFile::encodeName(executable));
    for (const QString& argument : arguments)
        storage.push_back(argument.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& s : storage)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.writeEnd(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.writeEnd(), STDERR_FILENO);

    // Its own process group, so a time limit can stop whatever the tool started too. Signal
    // dispositions and mask are reset: the application's own handlers must not leak into the tool.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t noSignals, allSignals;
    sigemptyset(&noSignals);
    sigfillset(&allSignals);
    posix_spawnattr_setsigmask(&attributes, &noSignals);
    posix_spawnattr_setsigdefault(&attributes, &allSignals);
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0)
        return failedToStart(spawned);

    out.closeWrite();
    err.closeWrite();

    QByteArray errorBytes;
    if (!drain(out, err, errorBytes, deadline) || !exitsBefore(pid, deadline)) {
        ::kill(-pid, SIGKILL);
        out.closeRead();
        err.closeRead();
        waitForExit(pid);
        return Result{-1,
            QStringLiteral("%1 did not finish within %2 ms and was stopped").arg(executable).arg(timeLimit->count()),
            true};
    }
    const int status = waitForExit(pid);
    return Result{status, decodeUtf8(errorBytes).trimmed(), false};
}

} // namespace gloamer
