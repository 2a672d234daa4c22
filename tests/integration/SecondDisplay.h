#pragma once

// An X server of a test's own, beside the display scripts/test provides: a second login of the same
// user, or a desktop whose daemons may change what they like of the display they run on.

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace gloamer::test {

class SecondDisplay {
public:
    ~SecondDisplay()
    {
        if (server.state() != QProcess::NotRunning) {
            server.terminate();
            if (!server.waitForFinished(3000))
                server.kill();
            server.waitForFinished(3000);
        }
    }

    // Starts it; the server names the display it took once it accepts clients.
    testing::AssertionResult start()
    {
        server.setProcessChannelMode(QProcess::SeparateChannels);
        server.start(QStringLiteral("Xvfb"), {"-displayfd", "1", "-screen", "0", "1280x800x24", "-nolisten", "tcp"});
        if (!server.waitForStarted(5000))
            return testing::AssertionFailure() << "Xvfb did not start";
        const auto named = waitFor([&] { return server.canReadLine(); }, "Xvfb to name its display", 15000);
        if (!named)
            return named;
        name = QStringLiteral(":") + QString::fromUtf8(server.readLine()).trimmed();
        return testing::AssertionSuccess();
    }

    QProcessEnvironment environment(QProcessEnvironment base) const
    {
        base.insert(QStringLiteral("DISPLAY"), name);
        return base;
    }

    QProcess server;
    QString name;
};

} // namespace gloamer::test
