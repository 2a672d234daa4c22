#pragma once

#include "platform/FrontmostApplication.h"
#include "platform/Scheduler.h"

#include <QAbstractNativeEventFilter>
#include <QHash>

#include <cstdint>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace gloamer {

// The active window's application over EWMH: _NET_ACTIVE_WINDOW on the root window (watched through
// PropertyNotify), _NET_WM_PID, and the desktop-entry id from _GTK_APPLICATION_ID /
// _KDE_NET_WM_DESKTOP_FILE, else a desktop entry named after WM_CLASS, else the WM_CLASS class in
// lower case. Without a window manager (a bare X server) the input focus window stands in for the
// active one; a property naming a window that has closed names none. Termination is seen by pid: an application that was announced as active is reported
// gone once its process has ended. The kernel says so through a pidfd, so an idle program does not
// wake up to look; where pidfds are missing (kernels before 5.3) it looks every two seconds while
// it knows such an application.
class LiveFrontmostApplication final : public FrontmostApplication, private QAbstractNativeEventFilter {
    Q_OBJECT
public:
    explicit LiveFrontmostApplication(Scheduler& scheduler, QObject* parent = nullptr);
    ~LiveFrontmostApplication() override;

    // False when there is no X11 display (the offscreen platform): then nothing is ever frontmost.
    bool isAvailable() const;

    std::optional<RunningApplication> frontmost() const override;
    NativeWindowId activeWindow() const override;
    qint64 ownPid() const override;
    void rememberActiveWindow() override;
    NativeWindowId rememberedWindow() const override { return m_remembered; }
    void forgetRememberedWindow() override { m_remembered = 0; }
    bool restoreFocusToRememberedWindow() override;
    void watchWindowClosing(NativeWindowId window) override;

    std::optional<RunningApplication> applicationOfWindow(NativeWindowId window) const override
    {
        return applicationOf(window);
    }
    std::optional<RunningApplication> applicationOf(NativeWindowId window) const;
    // The title alone: a window manager's frame puts the client elsewhere than the toolkit says.
    std::optional<WindowFacts> windowFacts(NativeWindowId window) const override;
    std::vector<RunningApplication> runningApplications() const override;

private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    void activeWindowChanged();
    bool windowExists(NativeWindowId window) const;
    // The top-level window holding `window` when it lies on another X screen than the program's own
    // (0 for that screen's root), nothing when it lies on the program's screen or is gone.
    std::optional<NativeWindowId> topLevelOnAnotherScreen(std::uint32_t window) const;
    void checkTerminations();
    void watchTermination(const RunningApplication& app);
    void terminated(qint64 pid);

    struct X11;
    std::unique_ptr<X11> m_x;
    Scheduler& m_scheduler;
    ScheduledTask m_terminationCheck;
    // The active window as last announced: its id and its process, for ids are handed out again.
    struct ActiveWindow {
        NativeWindowId window = 0;
        qint64 pid = 0;
        bool operator==(const ActiveWindow&) const = default;
    };

    NativeWindowId m_remembered = 0;
    ActiveWindow m_lastActive;
    NativeWindowId m_watchedWindow = 0;
    QHash<qint64, RunningApplication> m_seen; // by pid
    QHash<qint64, QSocketNotifier*> m_watches; // by pid, those a pidfd watches (children of this)
};

} // namespace gloamer
