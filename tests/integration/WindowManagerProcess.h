#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

#include <ostream>

namespace gloamer::test {

// The names of the root window's properties, as xprop lists them.
QStringList rootPropertyNames();
// Removes what a window manager left on the root window: every property not among `before` (the names
// before it started) and the window managers' own.
void removeWindowManagerRootProperties(const QStringList& before);

// A window manager managing the test's display, as on a person's desktop, with its configuration and
// settings kept under `home`.
class WindowManagerProcess {
public:
    enum class Kind { openbox, xfwm4, mutter, icewm, muffin, cinnamon };

    ~WindowManagerProcess();

    static QString program(Kind kind);
    static bool isInstalled(Kind kind);
    // False when the window manager is not installed; otherwise whether it took the display within 10 s.
    bool start(Kind kind, const QString& home);
    // Ends the window manager and takes its root properties away again; nothing when it is not running.
    void stop();
    // Stops the window manager where it is, and lets it go on: it then handles what came meanwhile in
    // one go, as one starved on a loaded machine does.
    void pause();
    void resume();

private:
    QProcess m_process;
    QStringList m_rootPropertiesBefore;
};

// A row of the tables that run one test under each window manager; gtest names the row by `name`.
struct WindowManagerCase {
    const char* name;
    WindowManagerProcess::Kind kind;
};

inline void PrintTo(const WindowManagerCase& c, std::ostream* out)
{
    *out << c.name;
}

} // namespace gloamer::test
