#pragma once

// Keys and clicks at a person's pace, through XTest (xdotool): a key is held down for a moment before
// it is let go (fingers hold a key 0.1-0.3 s), and one key follows another after a pause, so the
// program meets them as it meets a user's, not as one burst of press-release pairs.
#include "CaptureHarness.h"

#include <QEventLoop>
#include <QTimer>

namespace gloamer::test {

inline void pauseFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Presses a key or a chord as xdotool names it ("Return", "ctrl+a", "super+d"), holds it, lets go.
inline void holdKey(const QString& chord, int holdMs = 150)
{
    gloamer::test::xdotool({"keydown", chord});
    pauseFor(holdMs);
    gloamer::test::xdotool({"keyup", chord});
    pauseFor(80);
}

// Types lower-case letters, digits, spaces and "#", one held key after another.
inline void typeHeld(const QString& text)
{
    for (const QChar c : text) {
        QString key(c);
        if (c == u' ')
            key = QStringLiteral("space");
        else if (c == u'#')
            key = QStringLiteral("numbersign");
        holdKey(key, 100 + 40 * (c.unicode() % 3));
    }
}

// Moves the pointer to `at`, rests there a moment, and clicks `button` (1 primary, 3 secondary),
// holding it down as a finger does.
inline void clickAt(const QPoint& at, int button = 1)
{
    gloamer::test::xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
    pauseFor(120);
    gloamer::test::xdotool({"mousedown", QString::number(button)});
    pauseFor(110);
    gloamer::test::xdotool({"mouseup", QString::number(button)});
    pauseFor(80);
}

} // namespace gloamer::test
