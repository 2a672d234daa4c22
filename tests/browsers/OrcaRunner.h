#pragma once

#include "integration/CaptureHarness.h"

#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include <csignal>

namespace gloamer::test {

// Orca, the screen reader, running beside the browser as the same user, as on a desktop where
// someone listens to their pages. Its speech goes to no device: speech-dispatcher plays through
// libao's null driver (with no device at all it never answers, and Orca hangs at its first
// utterance). Settings, sockets and the debug log stay in a scratch folder.
class OrcaRunner {
public:
    ~OrcaRunner() { stop(); }

    // Starts Orca and waits until it has spoken its greeting, which proves the speech road open and
    // its listeners registered. Fails with what went wrong.
    testing::AssertionResult start()
    {
        if (!m_home.isValid())
            return testing::AssertionFailure() << "no scratch folder";
        const QString home = m_home.path();
        const QString config = home + QStringLiteral("/config");
        const QString runtime = home + QStringLiteral("/run");
        QDir().mkpath(config + QStringLiteral("/speech-dispatcher"));
        QDir().mkpath(runtime);
        QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        write(home + QStringLiteral("/.libao"), "default_driver=null\n");
        write(config + QStringLiteral("/speech-dispatcher/speechd.conf"),
            "AudioOutputMethod \"libao\"\n"
            "AddModule \"espeak-ng\" \"sd_espeak-ng\" \"espeak-ng.conf\"\n"
            "DefaultModule espeak-ng\n"
            "Timeout 0\n");
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), home);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), config);
        environment.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        environment.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtime);
        m_orca.process.setProcessEnvironment(environment);
        m_debug = home + QStringLiteral("/orca-debug.log");
        if (!m_orca.start(QStringLiteral("orca"), {QStringLiteral("--replace"), QStringLiteral("--debug-file"), m_debug}))
            return testing::AssertionFailure() << "orca did not start";
        if (!waitFor([&] { return debugLog().contains("SPEECH OUTPUT"); }, "Orca's first utterance", 60000))
            return testing::AssertionFailure() << "Orca never spoke; its log ends:\n"
                                               << debugLog().right(3000).toStdString();
        return testing::AssertionSuccess();
    }

    void stop()
    {
        m_orca.stop();
        // The speech server Orca started outlives it for a while; its pid file names it.
        QFile pid(m_home.path() + QStringLiteral("/run/speech-dispatcher/pid/speech-dispatcher.pid"));
        if (pid.open(QIODevice::ReadOnly)) {
            const qint64 id = QString::fromLatin1(pid.readAll()).trimmed().toLongLong();
            if (id > 0)
                ::kill(pid_t(id), SIGTERM);
        }
    }

    QByteArray debugLog() const
    {
        QFile file(m_debug);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    static void write(const QString& path, const QByteArray& text)
    {
        QFile file(path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(text);
    }

    QTemporaryDir m_home;
    QString m_debug;
    ClientProcess m_orca;
};

} // namespace gloamer::test
