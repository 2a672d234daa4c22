#pragma once

// CopyQ (the Debian package, when installed: scripts/bench installs it) holding the corpus, for figures
// side by side with it. Each instance runs on a private home and config/data folders under one temporary
// folder, on the display of the benchmark, with its save delays forced to 0 so that every copy reaches
// its tab file at once. The tab file of the corpus is built once (adding 10,000 texts takes CopyQ about a
// minute) and kept beside the benchmark programs until the corpus changes.
#include "Corpus.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

namespace gloamer::bench {

class CopyQ {
public:
    static bool isInstalled() { return !QStandardPaths::findExecutable(QStringLiteral("copyq")).isEmpty(); }

    // A private home holding the corpus as CopyQ's clipboard tab; nothing runs yet.
    CopyQ()
    {
        const QString source = preparedHome();
        if (source.isEmpty())
            return;
        copyTree(source, m_home.path());
        m_ready = true;
    }
    ~CopyQ() { stop(); }

    bool isReady() const { return m_ready; }
    QString home() const { return m_home.path(); }
    QString tabFolder() const { return m_home.path() + QStringLiteral("/config/copyq"); }
    static QString tabFileName() { return QStringLiteral("copyq_tab_JmNsaXBib2FyZA==.dat"); }
    QProcess& process() { return m_server; }

    // Executes the server; it answers its command line once running.
    bool start()
    {
        m_server.setProcessEnvironment(environment(m_home.path()));
        m_server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_server.setStandardOutputFile(QProcess::nullDevice());
        m_server.start(QStringLiteral("copyq"), {});
        return m_server.waitForStarted(5000);
    }

    // Waits until the server answers and holds its clipboard tab in memory.
    bool loadTab() { return run(m_home.path(), {QStringLiteral("count")}).trimmed() == QByteArray::number(corpusSize); }

    void stop()
    {
        if (m_server.state() == QProcess::NotRunning)
            return;
        run(m_home.path(), {QStringLiteral("exit")});
        if (!m_server.waitForFinished(10000)) {
            m_server.kill();
            m_server.waitForFinished(3000);
        }
    }

private:
    static QProcessEnvironment environment(const QString& home)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), home);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), home + QStringLiteral("/data"));
        env.insert(QStringLiteral("XDG_CACHE_HOME"), home + QStringLiteral("/cache"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home + QStringLiteral("/run"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return env;
    }

    static QByteArray run(const QString& home, const QStringList& arguments, int timeoutMs = 300000)
    {
        QProcess client;
        client.setProcessEnvironment(environment(home));
        client.start(QStringLiteral("copyq"), arguments);
        if (!client.waitForFinished(timeoutMs))
            client.kill();
        return client.readAllStandardOutput();
    }

    static void copyTree(const QString& from, const QString& to)
    {
        std::filesystem::copy(from.toStdString(), to.toStdString(),
            std::filesystem::copy_options::recursive | std::filesystem::copy_options::overwrite_existing);
    }

    // "<bench dir>/copyq-corpus": a home whose CopyQ holds the corpus; built when missing or older than it.
    static QString preparedHome()
    {
        const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe");
        const QString home = QString::fromStdString((self.parent_path() / "copyq-corpus").string());
        const QString corpus = QString::fromStdString((self.parent_path() / "corpus-10000-1.bin").string());
        corpusTexts(); // writes the corpus file when needed
        const QFileInfo tab(home + QStringLiteral("/config/copyq/") + tabFileName());
        if (tab.exists() && tab.lastModified() >= QFileInfo(corpus).lastModified())
            return home;

        std::fprintf(stderr, "preparing CopyQ's tab of the corpus (once)...\n");
        QDir(home).removeRecursively();
        QDir().mkpath(home + QStringLiteral("/run"));
        QFile::setPermissions(
            home + QStringLiteral("/run"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QProcess server;
        server.setProcessEnvironment(environment(home));
        server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        server.setStandardOutputFile(QProcess::nullDevice());
        server.start(QStringLiteral("copyq"), {});
        QElapsedTimer clock;
        clock.start();
        while (run(home, {QStringLiteral("count")}, 5000).trimmed() != "0") {
            if (clock.elapsed() > 20000) {
                std::fprintf(stderr, "CopyQ did not start\n");
                server.kill();
                server.waitForFinished();
                return {};
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        run(home, {QStringLiteral("config"), QStringLiteral("maxitems"), QString::number(corpusSize)});
        // CopyQ's command line unescapes backslashes, so the script spells NUL without one. Each text
        // added goes on top, so the corpus goes in from its end: its first text is the newest clip.
        const QString script = QStringLiteral(
            "var f = new File('%1'); f.openReadOnly(); var t = str(f.readAll()).split(String.fromCharCode(0));"
            "t.pop(); t.reverse(); for (var i = 0; i < t.length; i += 1000) add.apply(this, t.slice(i, i + 1000));"
            "print(count());")
                                   .arg(corpus);
        const QByteArray added = run(home, {QStringLiteral("eval"), script});
        for (const char* option : {"save_delay_ms_on_item_added", "save_delay_ms_on_item_modified",
                 "save_delay_ms_on_item_moved", "save_delay_ms_on_item_removed", "save_delay_ms_on_item_edited"})
            run(home, {QStringLiteral("config"), QLatin1String(option), QStringLiteral("0")});
        run(home, {QStringLiteral("exit")});
        server.waitForFinished(60000);
        if (added.trimmed() != QByteArray::number(corpusSize) || !tab.exists()) {
            std::fprintf(stderr, "CopyQ holds %s texts instead of %d\n", added.trimmed().constData(), corpusSize);
            return {};
        }
        return home;
    }

    QTemporaryDir m_home;
    QProcess m_server;
    bool m_ready = false;
};

} // namespace gloamer::bench
