#include "OpenboxProcess.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QThread>

#include <chrono>

namespace gloamer::test {

namespace {

bool managed()
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {"-root", "_NET_SUPPORTING_WM_CHECK"});
    xprop.waitForFinished(5000);
    return xprop.exitCode() == 0 && !xprop.readAllStandardOutput().contains("not found");
}

} // namespace

OpenboxProcess::~OpenboxProcess()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool OpenboxProcess::isInstalled()
{
    return !QStandardPaths::findExecutable(QStringLiteral("openbox")).isEmpty();
}

bool OpenboxProcess::start(const QString& home)
{
    if (!isInstalled() || !QDir().mkpath(home))
        return false;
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
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* variable : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
        environment.insert(QString::fromLatin1(variable), home);
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("openbox"), {"--sm-disable", "--config-file", config});
    if (!m_process.waitForStarted(5000))
        return false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!managed()) {
        if (std::chrono::steady_clock::now() > deadline || m_process.state() == QProcess::NotRunning)
            return false;
        QThread::msleep(50);
    }
    return true;
}

} // namespace gloamer::test
