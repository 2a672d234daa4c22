#pragma once

#include "platform/FrontmostApplication.h"

#include <QHash>

namespace gloamer {

class SimulatedFrontmostApplication final : public FrontmostApplication {
    Q_OBJECT
public:
    explicit SimulatedFrontmostApplication(QObject* parent = nullptr);

    std::optional<RunningApplication> frontmost() const override { return m_frontmost; }
    std::optional<RunningApplication> applicationOfWindow(NativeWindowId window) const override;
    qint64 ownPid() const override { return m_ownPid; }
    std::vector<RunningApplication> runningApplications() const override { return running; }
    // What runningApplications() answers.
    std::vector<RunningApplication> running;
    std::optional<WindowFacts> windowFacts(NativeWindowId window) const override
    {
        if (const auto it = m_facts.constFind(window); it != m_facts.constEnd())
            return *it;
        return std::nullopt;
    }
    void setWindowFacts(NativeWindowId window, const WindowFacts& facts) { m_facts.insert(window, facts); }
    void rememberActiveWindow() override;
    NativeWindowId rememberedWindow() const override { return m_remembered; }
    void forgetRememberedWindow() override { m_remembered = 0; }
    bool restoreFocusToRememberedWindow() override;
    void watchWindowClosing(NativeWindowId window) override { m_watched = window; }
    NativeWindowId watchedWindow() const { return m_watched; }
    // Closes a window: when it is the active one nothing is active any more; when it is watched,
    // `activeWindowGone` follows.
    void closeWindow(NativeWindowId window);

    // Makes `app` frontmost (nullopt: no active window) and announces it when it is one.
    void activate(const std::optional<RunningApplication>& app);
    void terminate(const RunningApplication& app);
    void setOwnPid(qint64 pid) { m_ownPid = pid; }
    // Makes a window known without activating it.
    void addWindow(const RunningApplication& app) { m_windows.insert(app.window, app); }

    int focusRestores() const { return m_focusRestores; }

private:
    std::optional<RunningApplication> m_frontmost;
    QHash<NativeWindowId, RunningApplication> m_windows;
    QHash<NativeWindowId, WindowFacts> m_facts;
    NativeWindowId m_remembered = 0;
    NativeWindowId m_watched = 0;
    qint64 m_ownPid = 1;
    int m_focusRestores = 0;
};

} // namespace gloamer
