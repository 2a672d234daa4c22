#pragma once

#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>

#include "support/TestSupport.h"

namespace gloamer::test {

// The display cut into two monitors side by side with RandR 1.5, as one wide screen split in two:
// Qt then lists two screens. The cut is taken back when this goes.
class SplitMonitors {
public:
    // Empty when the display cannot be cut (not one monitor, no RandR output); `why` says why.
    bool split(std::string* why)
    {
        if (QGuiApplication::screens().size() != 1)
            return fail(why, "needs a display of one monitor to cut in two");
        const QSize size = QGuiApplication::primaryScreen()->geometry().size();
        const int half = size.width() / 2;
        return cut(QRect(0, 0, half, size.height()), QRect(half, 0, half, size.height()), why);
    }

    // Two monitors where the display's pixels `left` and `right` lie (the display need not be covered).
    bool cut(const QRect& left, const QRect& right, std::string* why)
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return fail(why, "needs an X11 display");
        if (QGuiApplication::screens().size() != 1)
            return fail(why, "needs a display of one monitor to cut in two");
        bool ok = false;
        const QString query = run({QStringLiteral("--query")}, &ok);
        const auto output
            = QRegularExpression(QStringLiteral("^(\\S+) connected"), QRegularExpression::MultilineOption).match(query);
        if (!ok || !output.hasMatch())
            return fail(why, "no RandR output to cut (is xrandr installed?)");
        m_half = right.x();
        const auto geometry = [&](const QRect& part) {
            return QStringLiteral("%1/%2x%3/%4+%5+%6")
                .arg(part.width())
                .arg(part.width() / 4)
                .arg(part.height())
                .arg(part.height() / 4)
                .arg(part.x())
                .arg(part.y());
        };
        run({QStringLiteral("--setmonitor"), QStringLiteral("gloamer-left"), geometry(left), output.captured(1)}, &ok);
        m_split = ok;
        if (ok)
            run({QStringLiteral("--setmonitor"), QStringLiteral("gloamer-right"), geometry(right),
                    QStringLiteral("none")},
                &ok);
        if (!ok)
            return fail(why, "xrandr --setmonitor failed");
        if (!waitFor([] { return QGuiApplication::screens().size() == 2; }, "Qt lists two screens"))
            return fail(why, "Qt never listed two screens");
        return true;
    }

    // Takes the right monitor away, as unplugging it does.
    bool removeRight()
    {
        bool ok = false;
        run({QStringLiteral("--delmonitor"), QStringLiteral("gloamer-right")}, &ok);
        return ok && waitFor([] { return QGuiApplication::screens().size() == 1; }, "Qt lists one screen");
    }

    ~SplitMonitors()
    {
        if (!m_split)
            return;
        run({QStringLiteral("--delmonitor"), QStringLiteral("gloamer-right")});
        run({QStringLiteral("--delmonitor"), QStringLiteral("gloamer-left")});
        EXPECT_TRUE(waitFor([] { return QGuiApplication::screens().size() == 1; }, "Qt lists one screen again"));
    }

    // Where the right monitor begins, in pixels.
    int half() const { return m_half; }

private:
    static bool fail(std::string* why, const char* text)
    {
        if (why)
            *why = text;
        return false;
    }

    static QString run(const QStringList& arguments, bool* ok = nullptr)
    {
        QProcess process;
        process.start(QStringLiteral("xrandr"), arguments);
        const bool done
            = process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
        if (ok)
            *ok = done;
        return QString::fromLocal8Bit(process.readAllStandardOutput());
    }

    int m_half = 0;
    bool m_split = false;
};

} // namespace gloamer::test
