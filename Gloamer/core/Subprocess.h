#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <optional>

namespace gloamer {

// Runs a command-line tool as a child process and waits for it. The only way the application starts
// other programs. Arguments are passed as a list, never through a shell; the child's standard input is
// /dev/null; environment and working directory are inherited.
namespace Subprocess {

struct Result {
    // The exit status; for a child ended by a signal, the signal number; -1 when the tool could not be
    // started or ran past its time limit.
    int status = -1;
    // The child's standard error, decoded as UTF-8 and trimmed (empty when it is not valid UTF-8); or
    // why the tool could not be started or was stopped.
    QString message;
    bool timedOut = false;
    bool operator==(const Result&) const = default;
};

// Blocks the calling thread (any thread) until the child has exited and both of its output streams
// are at their end. Standard output is drained and discarded; standard error is kept. With a time
// limit, a child still running when it passes is killed (with everything it started in its process
// group) and the result says so.
Result run(const QString& executable, const QStringList& arguments,
    std::optional<std::chrono::milliseconds> timeLimit = std::nullopt);

} // namespace Subprocess

} // namespace gloamer
