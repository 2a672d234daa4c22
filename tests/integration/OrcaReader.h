#pragma once

#include "CaptureHarness.h"

#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>

namespace gloamer::test {

// Orca, the screen reader Debian ships, running in the test's session beside the program as a user
// runs it (clients/orca_reader.py): its speech goes through Speech Dispatcher into no sound device, and
// every text it speaks comes back as a line.
class OrcaReader {
public:
    // The programs a test of what Orca speaks needs.
    static constexpr const char* python = "/usr/bin/python3";
    static constexpr const char* speechModule = "/usr/lib/speech-dispatcher-modules/sd_espeak-ng";

    // Starts Orca with its settings in a folder of its own and waits until it has said it is on: from
    // then on it hears the applications that start. An application already running learns of it a
    // moment later, so start Orca before the program.
    testing::AssertionResult start()
    {
        if (!m_folder.isValid())
            return testing::AssertionFailure() << "no scratch folder for Orca";
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_folder.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_folder.filePath(QStringLiteral("config")));
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_folder.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        m_process.process.setProcessEnvironment(environment);
        m_process.process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.process.setStandardErrorFile(m_folder.filePath(QStringLiteral("orca.log")));
        if (!m_process.start(QString::fromLatin1(python),
                {QStringLiteral(GLOAMER_SOURCE_DIR "/tests/integration/clients/orca_reader.py"), m_folder.path()}))
            return testing::AssertionFailure() << "Orca did not start";
        // A loaded machine takes a minute to start Python, Orca and the synthesiser's voices.
        return waitForSpeech({QStringLiteral("Screen reader on")}, 120000);
    }

    // Succeeds when Orca has spoken one text holding each of `parts` since the last success.
    testing::AssertionResult waitForSpeech(const QStringList& parts, int timeoutMs = 60000)
    {
        return waitForSpoken(
            [&](const QString& spoken) {
                for (const QString& part : parts)
                    if (!spoken.contains(part))
                        return false;
                return true;
            },
            parts.join(QStringLiteral(" and ")), timeoutMs);
    }

    // The same for a text `pattern` matches ("box checked$", not "box not checked").
    testing::AssertionResult waitForSpeechMatching(const QRegularExpression& pattern, int timeoutMs = 60000)
    {
        return waitForSpoken([&](const QString& spoken) { return pattern.match(spoken).hasMatch(); },
            pattern.pattern(), timeoutMs);
    }

private:
    testing::AssertionResult waitForSpoken(
        const std::function<bool(const QString&)>& holdsAll, const QString& what, int timeoutMs)
    {
        bool heard = false;
        const testing::AssertionResult ended = waitFor(
            [&] {
                const bool running = m_process.process.state() != QProcess::NotRunning;
                m_process.readLines();
                for (qsizetype i = m_heard; i < m_process.lines.size() && !heard; ++i)
                    if (holdsAll(m_process.lines[i])) {
                        m_heard = i + 1;
                        heard = true;
                    }
                return heard || !running;
            },
            "Orca to speak " + what.toStdString(), timeoutMs);
        if (heard)
            return testing::AssertionSuccess();
        return testing::AssertionFailure() << (ended ? std::string("Orca ended") : ended.message())
                                           << "; it spoke:\n"
                                           << m_process.lines.mid(m_heard).join(u'\n').toStdString();
    }

    QTemporaryDir m_folder;
    ClientProcess m_process;
    qsizetype m_heard = 0;
};

} // namespace gloamer::test
