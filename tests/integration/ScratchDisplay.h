#pragma once

#include "support/TestSupport.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace gloamer::test {

// An X server of the test's own, as a second login of the same user would have, or one the test ends
// under a program.
class ScratchDisplay {
public:
    ~ScratchDisplay()
    {
        if (server.state() != QProcess::NotRunning) {
            server.terminate();
            if (!server.waitForFinished(3000))
                server.kill();
            server.waitForFinished(3000);
        }
    }

    // Starts it; the server names the display it took once it accepts clients. `screens` are Xvfb's
    // -screen options, for a display of several X screens; one screen of 1280x800 by default.
    testing::AssertionResult start(const QStringList& screens = {})
    {
        server.setProcessChannelMode(QProcess::SeparateChannels);
        server.start(QStringLiteral("Xvfb"),
            QStringList{"-displayfd", "1"} + (screens.isEmpty() ? QStringList{"-screen", "0", "1280x800x24"} : screens)
                + QStringList{"-nolisten", "tcp"});
        if (!server.waitForStarted(5000))
            return testing::AssertionFailure() << "Xvfb did not start";
        const auto named = waitFor([&] { return server.canReadLine(); }, "Xvfb to name its display", 30000);
        if (!named)
            return named;
        name = QStringLiteral(":") + QString::fromUtf8(server.readLine()).trimmed();
        return testing::AssertionSuccess();
    }

    // Ends the server as the end of a session does (SIGTERM); every client's connection breaks.
    testing::AssertionResult end()
    {
        server.terminate();
        if (!server.waitForFinished(10000))
            return testing::AssertionFailure() << "Xvfb did not end";
        return testing::AssertionSuccess();
    }

    QProcessEnvironment environment(QProcessEnvironment base) const
    {
        base.insert(QStringLiteral("DISPLAY"), name);
        return base;
    }

    // Runs xdotool on this display and answers its output, trimmed.
    QString xdotool(const QStringList& arguments) const
    {
        QProcess p;
        p.setProcessEnvironment(environment(QProcessEnvironment::systemEnvironment()));
        p.start(QStringLiteral("xdotool"), arguments);
        p.waitForFinished(5000);
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }

    QStringList visibleWindows(qint64 pid) const
    {
        return xdotool({"search", "--onlyvisible", "--pid", QString::number(pid)}).split(u'\n', Qt::SkipEmptyParts);
    }

    QProcess server;
    QString name;
};

} // namespace gloamer::test
