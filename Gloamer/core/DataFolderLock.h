#pragma once

#include <QString>

namespace gloamer {

// One writer per data folder. Every store keeps the whole of its file in memory and rewrites it from
// there, so two processes on one folder each undo the other's changes at their next save; the process
// that holds this lock is the only one that reads or writes the folder. It is an advisory lock on
// "<data folder>.lock", which the kernel drops when the process ends, however it ends. The file stands
// beside the folder, not in it: an import and the move of the earlier product's folder replace the
// folder whole, and a user may remove it while the program runs; the lock outlives all of them. It
// also stays out of the backups, which archive the folder.
class DataFolderLock {
public:
    enum class State {
        taken, // this process holds the lock until it ends
        held, // another running process holds it
        unavailable, // no lock could be made here (see `error()`); nothing is known about other processes
    };

    // Tries once, without waiting. Once taken, `holder` (who this process is: its display) is written
    // into the file, for a start that is refused to name.
    DataFolderLock(const QString& dataDirectory, const QString& holder);
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    State state() const { return m_state; }
    // Whom the holder named, when another process holds the lock; empty when it did not say.
    const QString& heldBy() const { return m_heldBy; }
    // Why the lock is unavailable.
    const QString& error() const { return m_error; }

    static QString lockPath(const QString& dataDirectory);

private:
    int m_fd = -1;
    State m_state = State::unavailable;
    QString m_heldBy;
    QString m_error;
};

} // namespace gloamer
