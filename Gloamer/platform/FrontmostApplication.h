#pragma once

#include <QObject>
#include <QRect>
#include <QString>

#include <optional>
#include <vector>

namespace gloamer {

// A native top-level window id (an X11 Window on Linux). 0 means none.
using NativeWindowId = quint64;

// The application owning the active window. `bundleID` is its desktop-entry id
// ("org.gnome.Terminal", "firefox"), absent when none can be worked out.
struct RunningApplication {
    std::optional<QString> bundleID;
    QString name; // empty when unknown
    qint64 pid = 0; // 0 when unknown
    NativeWindowId window = 0;
    // A terminal emulator, whose Ctrl+V belongs to the shell: it pastes with Ctrl+Shift+V.
    bool terminal = false;
    bool operator==(const RunningApplication&) const = default;
};

// What the window manager shows of a top-level window: its title and its frame on screen.
struct WindowFacts {
    QString title;
    QRect frame;
    bool operator==(const WindowFacts&) const = default;
};

// The frontmost application and its comings and goings. Main thread only.
class FrontmostApplication : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~FrontmostApplication() override = default;

    // The application of the active window now; nullopt when no window is active.
    virtual std::optional<RunningApplication> frontmost() const = 0;

    // The active top-level window alone, 0 when none: for callers that only compare windows, without
    // working out its application (several window-system round trips more).
    virtual NativeWindowId activeWindow() const
    {
        const auto app = frontmost();
        return app ? app->window : 0;
    }

    // The application owning a top-level window; nullopt when the window is unknown or gone.
    virtual std::optional<RunningApplication> applicationOfWindow(NativeWindowId window) const = 0;

    // The title and frame of a top-level window, to match it with what other layers report of it when
    // process ids differ (sandboxed applications); nullopt when unknown.
    virtual std::optional<WindowFacts> windowFacts(NativeWindowId window) const
    {
        Q_UNUSED(window);
        return std::nullopt;
    }

    // The applications with a window the desktop lists in its taskbar, in the window manager's order
    // (the mapped top-level windows when no window manager runs); one entry per window, the program's
    // own windows left out.
    virtual std::vector<RunningApplication> runningApplications() const { return {}; }

    // The program's own pid, so callers can tell their own windows apart.
    virtual qint64 ownPid() const = 0;

    // Remembers the active window (when it is not one of the program's own) as the one a paste goes
    // back to; called when the panel is about to show.
    virtual void rememberActiveWindow() = 0;
    virtual NativeWindowId rememberedWindow() const = 0;
    virtual void forgetRememberedWindow() = 0;

    // Gives input focus back to the remembered window. False when there is none or it is gone.
    virtual bool restoreFocusToRememberedWindow() = 0;

    // Watches one top-level window (0: none) until it closes, replacing the window watched before:
    // `activeWindowGone` follows when it is unmapped or destroyed. Asking again for the id watched
    // watches whatever window holds that id now. The program's own windows are never watched.
    virtual void watchWindowClosing(NativeWindowId window) { Q_UNUSED(window); }

signals:
    // Another window became active; `app` is its application.
    void applicationActivated(const gloamer::RunningApplication& app);
    // The watched window closed, or no window is active any more: the keyboard went where no
    // activation announces it (on a bare X server, back to the desktop).
    void activeWindowGone();
    // An application that owned windows went away (its last window closed or its process ended).
    void applicationTerminated(const gloamer::RunningApplication& app);
};

} // namespace gloamer
