#include "WindowManagerProcess.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <cctype>
#include <csignal>
#include <chrono>

namespace gloamer::test {

// The names of the root window's properties, as xprop lists them.
QStringList rootPropertyNames()
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {"-root", "-notype"});
    xprop.waitForFinished(5000);
    QStringList names;
    for (const QByteArray& line : xprop.readAllStandardOutput().split('\n')) {
        qsizetype end = 0;
        while (end < line.size() && (std::isalnum(uchar(line[end])) || line[end] == '_'))
            ++end;
        if (end > 0)
            names.append(QString::fromLatin1(line.left(end)));
    }
    return names;
}

namespace {

bool managed()
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {"-root", "_NET_SUPPORTING_WM_CHECK"});
    xprop.waitForFinished(5000);
    return xprop.exitCode() == 0 && !xprop.readAllStandardOutput().contains("not found");
}

} // namespace

WindowManagerProcess::~WindowManagerProcess()
{
    stop();
}

void WindowManagerProcess::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    resume();
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
    removeWindowManagerRootProperties(m_rootPropertiesBefore);
}

void removeWindowManagerRootProperties(const QStringList& before)
{
    // Window managers leave their root properties behind, among them an active window that no longer
    // exists. The next test's display must be as the one before found it: a stale active window there
    // reads as "no window in front" and hides every browser page from the program.
    // A window manager started elsewhere may have left some of them before this one started.
    static const QStringList kWindowManagerProperties = {"_NET_SUPPORTING_WM_CHECK", "_NET_ACTIVE_WINDOW",
        "_NET_CLIENT_LIST", "_NET_CLIENT_LIST_STACKING", "_NET_SUPPORTED", "_NET_NUMBER_OF_DESKTOPS",
        "_NET_CURRENT_DESKTOP", "_NET_DESKTOP_NAMES", "_NET_DESKTOP_VIEWPORT", "_NET_DESKTOP_GEOMETRY", "_NET_WORKAREA",
        "_NET_SHOWING_DESKTOP", "_OB_VERSION", "_OB_THEME", "_OB_CONFIG_FILE", "_OB_APP_TYPE"};
    for (const QString& name : rootPropertyNames()) {
        if (!before.contains(name) || kWindowManagerProperties.contains(name))
            QProcess::execute(QStringLiteral("xprop"), {"-root", "-remove", name});
    }
}

void WindowManagerProcess::pause()
{
    if (m_process.state() == QProcess::Running)
        ::kill(pid_t(m_process.processId()), SIGSTOP);
}

void WindowManagerProcess::resume()
{
    if (m_process.state() == QProcess::Running)
        ::kill(pid_t(m_process.processId()), SIGCONT);
}

QString WindowManagerProcess::program(Kind kind)
{
    switch (kind) {
    case Kind::openbox:
        return QStringLiteral("openbox");
    case Kind::xfwm4:
        return QStringLiteral("xfwm4");
    case Kind::mutter:
        return QStringLiteral("mutter");
    case Kind::icewm:
        return QStringLiteral("icewm");
    case Kind::muffin:
        return QStringLiteral("muffin");
    case Kind::cinnamon:
        return QStringLiteral("cinnamon");
    }
    return {};
}

bool WindowManagerProcess::isInstalled(Kind kind)
{
    return !QStandardPaths::findExecutable(program(kind)).isEmpty();
}

bool WindowManagerProcess::start(Kind kind, const QString& home)
{
    if (!isInstalled(kind) || !QDir().mkpath(home))
        return false;
    m_rootPropertiesBefore = rootPropertyNames();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        environment.insert(QString::fromLatin1(variable), home);
    QStringList arguments;
    switch (kind) {
    case Kind::openbox: {
        const QString config = home + QStringLiteral("/rc.xml");
        QFile file(config);
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write(R"(<?xml version="1.0"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
</openbox_config>
)");
        file.close();
        arguments = {"--sm-disable", "--config-file", config};
        break;
    }
    case Kind::xfwm4:
        arguments = {"--compositor=off", "--sm-client-disable"};
        break;
    case Kind::mutter:
        // GNOME on X11 without the shell. Its settings stay in memory.
        environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        arguments = {"--x11", "--replace", "--sm-disable"};
        break;
    case Kind::muffin:
        // Cinnamon's window manager, with Cinnamon's own key bindings (Super+D shows the desktop).
        environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        arguments = {"--replace", "--sm-disable"};
        break;
    case Kind::cinnamon:
        // The whole Cinnamon shell (its panel and applets over muffin), as its session starts it.
        environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        arguments = {"--replace"};
        break;
    case Kind::icewm:
        break;
    }
    m_process.setProcessEnvironment(environment);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(program(kind), arguments);
    if (!m_process.waitForStarted(5000))
        return false;
    // mutter sets up its compositor first, which takes a while on a loaded machine.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!managed()) {
        if (std::chrono::steady_clock::now() > deadline || m_process.state() == QProcess::NotRunning)
            return false;
        QThread::msleep(50);
    }
    return true;
}

} // namespace gloamer::test
