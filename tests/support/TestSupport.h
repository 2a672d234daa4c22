#pragma once

#include <QElapsedTimer>
#include <QEventLoop>
#include <QString>
#include <QTimer>

#include <functional>

// Helpers shared by the test folders.
namespace gloamer::test {

inline QString fixturePath(const QString& name)
{
    return QStringLiteral(GLOAMER_FIXTURES_DIR "/") + name;
}

// Runs `done` on every turn of a real event loop until it answers true or `timeoutMs` passes, so a
// test waits on the event it expects rather than on a fixed sleep.
inline bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QEventLoop loop;
        QTimer::singleShot(2, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

} // namespace gloamer::test
