#pragma once

#include "core/AppPaths.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <string_view>

// Helpers shared by the test folders.
namespace gloamer::test {

inline QString fixturePath(const QString& name)
{
    return QStringLiteral(GLOAMER_FIXTURES_DIR "/") + name;
}

// The test process's data directory, "<scratch folder>/Gloamer", made (mode 0700) on first use. The
// test main removes the whole scratch folder at the end.
inline QString dataDirectory()
{
    static const QString dir = AppPaths::prepareDataDirectory(AppPaths::testSupportDirectory(), false);
    return dir;
}

// The data directory emptied, so a test starts without store files or images.
inline void clearDataDirectory()
{
    QDir dir(dataDirectory());
    dir.removeRecursively();
    AppPaths::makePrivateDirectory(dir.path());
}

// Runs `done` on every turn of a real event loop until it answers true or `timeoutMs` passes, so a
// test waits on the event it expects rather than on a fixed sleep. A timeout names what never
// happened:  ASSERT_TRUE(waitFor([&] { return cancels == 1; }, "the panel cancels"));
inline testing::AssertionResult waitFor(const std::function<bool()>& done, std::string_view what, int timeoutMs = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return testing::AssertionFailure() << "waited " << timeoutMs << " ms in vain for: " << what;
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return testing::AssertionSuccess();
}

} // namespace gloamer::test
