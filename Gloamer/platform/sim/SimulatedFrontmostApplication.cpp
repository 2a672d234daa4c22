#include "platform/sim/SimulatedFrontmostApplication.h"

namespace gloamer {

SimulatedFrontmostApplication::SimulatedFrontmostApplication(QObject* parent) : FrontmostApplication(parent) { }

void SimulatedFrontmostApplication::rememberActiveWindow()
{
    if (m_frontmost && m_frontmost->pid != m_ownPid)
        m_remembered = m_frontmost->window;
}

bool SimulatedFrontmostApplication::restoreFocusToRememberedWindow()
{
    if (m_remembered == 0)
        return false;
    ++m_focusRestores;
    return true;
}

std::optional<RunningApplication> SimulatedFrontmostApplication::applicationOfWindow(NativeWindowId window) const
{
    if (auto it = m_windows.find(window); it != m_windows.end())
        return *it;
    return std::nullopt;
}

void SimulatedFrontmostApplication::activate(const std::optional<RunningApplication>& app)
{
    m_frontmost = app;
    if (app && app->window != 0)
        m_windows.insert(app->window, *app);
    if (app)
        emit applicationActivated(*app);
}

void SimulatedFrontmostApplication::closeWindow(NativeWindowId window)
{
    if (m_frontmost && m_frontmost->window == window)
        m_frontmost.reset();
    m_windows.remove(window);
    if (window != 0 && m_watched == window) {
        m_watched = 0;
        emit activeWindowGone();
    }
}

void SimulatedFrontmostApplication::terminate(const RunningApplication& app)
{
    if (m_frontmost && m_frontmost->pid == app.pid)
        m_frontmost.reset();
    m_windows.remove(app.window);
    if (m_remembered == app.window)
        m_remembered = 0;
    emit applicationTerminated(app);
}

} // namespace gloamer
