#pragma once

#include <QObject>

class QSocketNotifier;

namespace gloamer {

// Turns SIGTERM, SIGINT and SIGHUP (a logout, `kill`, Ctrl+C in a terminal) into a Qt signal on the
// main thread, so the program can end its event loop the ordinary way and write what it still holds
// before it exits. The handler only writes a byte into a pipe that the event loop watches. A second
// such signal, arriving while the first one is handled, ends the process at once: the store files are
// replaced atomically, so they stay whole either way. One per process; restores the previous handlers
// when destroyed.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // False when the pipe or a handler could not be installed (the signals then keep their default).
    bool isInstalled() const { return m_notifier != nullptr; }

signals:
    void received(int signalNumber);

private:
    void drain();

    QSocketNotifier* m_notifier = nullptr;
};

} // namespace gloamer
