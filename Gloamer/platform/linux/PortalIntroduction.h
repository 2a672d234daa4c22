#pragma once

#include <QObject>

class QDBusServiceWatcher;

namespace gloamer::DesktopPortal {

enum class Introduction {
    answered, // the portal ran the call: it knows this connection from now on
    refused, // it could not tell who is calling
    absent, // no session bus, or no portal on it
    late, // no answer within the bound
};

// xdg-desktop-portal tells a caller apart (host program, Flatpak, Snap) by opening /proc/<pid>/root,
// which for a non-dumpable process belongs to root; it refuses every call it cannot tell, and keeps what
// it found for as long as the caller's bus connection lasts. So before the process withholds its memory,
// one call on the session-bus connection that every later portal call shares (the appearance settings,
// Qt's portal file dialogs) is made and awaited, at most `boundMs`. Needs the application object.
// `destination`: the bus name called, the portal's well-known one when empty.
Introduction introduce(int boundMs, const QString& destination = {});

// Why the connection `owner` (a unique bus name) is not let look at the process, empty if it is: it must
// run as this user a program the system installed (root's, under /usr or /lib), the one the bus's
// service file for the portal starts where there is that file.
QString whyNotThePortal(const QString& owner);

// A portal that comes after the launch stopped waiting (started on request at login and slow to come
// up, or restarted) would find the process withholding its memory and refuse it for good. Whenever the
// portal's name gets an owner, the process is let be looked at for the one introducing call, at most
// `boundMs` (CoreDumps::lookedAtWhile), and `introduced` then tells the portal's readers to ask again.
// Only for the real portal (whyNotThePortal), once in the life of the process, and only when the launch's
// own introduction went unanswered: any program of the user can make the bus start the portal again
// (by ending it), and each window lets that user's programs read the process's memory meanwhile.
class LateIntroductions final : public QObject {
    Q_OBJECT
public:
    // `atStart`: how the launch's introduction went; `memoryWithheld`: whether the process went
    // non-dumpable then (if not, there is nothing to reopen).
    LateIntroductions(Introduction atStart, bool memoryWithheld, int boundMs, QObject* parent = nullptr);

signals:
    void introduced();
    // What went wrong with one, for the log.
    void trouble(const QString& message);

private:
    void introduceAgain();

    QDBusServiceWatcher* m_watcher = nullptr;
    bool m_withheld;
    int m_boundMs;
    bool m_windowUsed = false;
};

} // namespace gloamer::DesktopPortal
