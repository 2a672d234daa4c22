// The real program on a display of its own of a small screen's size, scaled or not, with a panel along
// the top that takes part of the screen from the work area: the welcome window, the
// clipboard panel and the settings window all come up inside the work area.
#include "CaptureHarness.h"
#include "SessionSwitches.h"

#include <QDir>
#include <QRegularExpression>

#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace gloamer::test {
namespace {

struct ScreenCase {
    const char* name;
    QSize size; // device pixels
    int scale;
    int topPanel; // the height of the panel along the top edge, in device pixels; 0: none
};

void PrintTo(const ScreenCase& c, std::ostream* out)
{
    *out << c.name;
}

struct Shown {
    QString id;
    QString name;
    QRect frame;
};

// Publishes the work area on the root window of `display`, as a desktop does for its panels.
bool publishWorkArea(const QString& display, const QRect& area)
{
    Display* connection = XOpenDisplay(display.toLocal8Bit().constData());
    if (!connection)
        return false;
    const long values[4] = {area.x(), area.y(), area.width(), area.height()};
    XChangeProperty(connection, DefaultRootWindow(connection), XInternAtom(connection, "_NET_WORKAREA", False),
        XA_CARDINAL, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(values), 4);
    XCloseDisplay(connection);
    return true;
}

class SmallScreenAppTest : public ProgramFixture, public testing::WithParamInterface<ScreenCase> {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        GLOAMER_NEEDS_PROGRAMS("Xvfb", "xset", "xdotool", "xclip", "xprop", "dbus-send");
        const ScreenCase screen = GetParam();
        ASSERT_TRUE(startDisplay(screen.size));
        // Everything the test starts from here on (the program, the window manager, xdotool...) goes
        // to the small display; the test's own connection stays on the session's.
        sessionDisplay = qgetenv("DISPLAY");
        qputenv("DISPLAY", display.toLocal8Bit());
        // A loaded machine may hold a key xdotool presses long enough for the server to repeat it, and
        // the repeat would act a second time.
        ASSERT_EQ(QProcess::execute(QStringLiteral("xset"), {"r", "off"}), 0);
        // A panel along the top edge keeps its strip out of the work area, which the desktop publishes
        // on the root window; Qt reads the screen's available area from there.
        workArea = QRect(QPoint(0, 0), screen.size).adjusted(0, screen.topPanel, 0, 0);
        ASSERT_TRUE(publishWorkArea(display, workArea));
        ASSERT_EQ(rootWorkArea(), workArea);
        // Without the accessibility switch the program opens its welcome window at launch.
        ASSERT_TRUE(setAccessibility(false));
        accessibilityOff = true;
        qputenv("QT_SCALE_FACTOR", QByteArray::number(screen.scale));
        launch(home.path() + QStringLiteral("/run"));
        qunsetenv("QT_SCALE_FACTOR");
    }

    void TearDown() override
    {
        qunsetenv("QT_SCALE_FACTOR");
        ProgramFixture::TearDown();
        if (accessibilityOff)
            EXPECT_TRUE(setAccessibility(true));
        if (!sessionDisplay.isNull())
            qputenv("DISPLAY", sessionDisplay);
        if (server.state() != QProcess::NotRunning) {
            server.terminate();
            server.waitForFinished(5000);
        }
    }

    bool startDisplay(const QSize& size)
    {
        server.setProgram(QStringLiteral("Xvfb"));
        server.setArguments({"-displayfd", "1", "-screen", "0",
            QStringLiteral("%1x%2x24").arg(size.width()).arg(size.height()), "-nolisten", "tcp", "-noreset"});
        server.setStandardErrorFile(QProcess::nullDevice());
        server.start();
        if (!server.waitForStarted(5000))
            return false;
        QByteArray number;
        if (!waitFor(
                [&] {
                    number += server.readAllStandardOutput();
                    return number.contains('\n');
                },
                "Xvfb naming its display", 10000))
            return false;
        display = QStringLiteral(":") + QString::fromLatin1(number.trimmed());
        return true;
    }

    static QRect rootWorkArea()
    {
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"), {"-root", "_NET_WORKAREA"});
        xprop.waitForFinished(5000);
        const auto numbers = QRegularExpression(QStringLiteral("= (\\d+), (\\d+), (\\d+), (\\d+)"))
                                 .match(QString::fromLatin1(xprop.readAllStandardOutput()));
        if (!numbers.hasMatch())
            return {};
        return QRect(numbers.captured(1).toInt(), numbers.captured(2).toInt(), numbers.captured(3).toInt(),
            numbers.captured(4).toInt());
    }

    std::vector<Shown> shown() const
    {
        std::vector<Shown> windows;
        for (const QString& id : visibleWindows(app.process.processId())) {
            QHash<QString, int> values;
            for (const QString& line : xdotool({"getwindowgeometry", "--shell", id}).split(u'\n'))
                if (const qsizetype eq = line.indexOf(u'='); eq > 0)
                    values.insert(line.left(eq), line.mid(eq + 1).toInt());
            windows.push_back({id, xdotool({"getwindowname", id}),
                QRect(values.value("X"), values.value("Y"), values.value("WIDTH"), values.value("HEIGHT"))});
        }
        return windows;
    }

    std::optional<QRect> frameOf(const std::function<bool(const Shown&)>& which) const
    {
        for (const Shown& window : shown())
            if (which(window))
                return window.frame;
        return std::nullopt;
    }

    // Waits until the window has come and stood still for a quarter of a second (its slide is over),
    // and answers where it stands.
    std::optional<QRect> atRest(const std::function<bool(const Shown&)>& which, const char* what) const
    {
        std::optional<QRect> last;
        QElapsedTimer still;
        still.start();
        const bool rested = waitFor(
            [&] {
                const std::optional<QRect> now = frameOf(which);
                if (now != last) {
                    last = now;
                    still.restart();
                }
                return now && still.elapsed() >= 250;
            },
            what, 15000);
        return rested ? last : std::nullopt;
    }

    void keepScreenshot(const QString& what) const
    {
        const QString folder = qEnvironmentVariable("GLOAMER_SCREENSHOTS");
        if (!folder.isEmpty() && QDir().mkpath(folder))
            QProcess::execute(QStringLiteral("import"),
                {"-window", "root", folder + QStringLiteral("/small-screen-%1-%2.png").arg(GetParam().name, what)});
    }

    static std::string describe(const QRect& frame)
    {
        return QStringLiteral("%1,%2 %3x%4")
            .arg(frame.x())
            .arg(frame.y())
            .arg(frame.width())
            .arg(frame.height())
            .toStdString();
    }

    QProcess server;
    QString display;
    QByteArray sessionDisplay;
    QRect workArea;
    bool accessibilityOff = false;
};

TEST_P(SmallScreenAppTest, TheWelcomeWindowThePanelAndTheSettingsStayInsideTheWorkArea)
{
    const ScreenCase screen = GetParam();
    const auto welcome = atRest(
        [](const Shown& w) { return w.name == QStringLiteral("Welcome to Gloamer"); }, "the welcome window at rest");
    ASSERT_TRUE(welcome);
    keepScreenshot(QStringLiteral("welcome"));
    EXPECT_TRUE(workArea.contains(*welcome)) << "the welcome window: " << describe(*welcome);

    // The strip along the bottom, as wide as the screen but for its side insets. Starting the program
    // again brings it up; a start too soon after the launch is turned away, so it is started until the
    // panel comes.
    const int stripWidth = screen.size.width() - 24 * screen.scale;
    ASSERT_TRUE(waitFor(
        [&] {
            QProcess again;
            again.setProcessEnvironment(app.process.processEnvironment());
            again.start(app.process.program(), {});
            again.waitForFinished(10000);
            return waitFor(
                [&] { return frameOf([&](const Shown& w) { return w.frame.width() == stripWidth; }).has_value(); },
                "the panel", 3000);
        },
        "the panel brought up by a second start", 30000));
    const auto panel = atRest([&](const Shown& w) { return w.frame.width() == stripWidth; }, "the panel at rest");
    ASSERT_TRUE(panel);
    keepScreenshot(QStringLiteral("panel"));
    EXPECT_TRUE(workArea.contains(*panel)) << "the panel: " << describe(*panel);

    ASSERT_TRUE(key("ctrl+comma"));
    const auto settings = atRest(
        [](const Shown& w) { return w.name == QStringLiteral("Gloamer Settings"); }, "the settings window at rest");
    ASSERT_TRUE(settings);
    keepScreenshot(QStringLiteral("settings"));
    EXPECT_TRUE(workArea.contains(*settings)) << "the settings window: " << describe(*settings);
}

INSTANTIATE_TEST_SUITE_P(SmallScreens, SmallScreenAppTest,
    testing::Values(ScreenCase{"W1512H982Scale2", {1512, 982}, 2, 0},
        ScreenCase{"W1024H600Panel30", {1024, 600}, 1, 30}, ScreenCase{"W1024H600Panel30Scale2", {1024, 600}, 2, 30}),
    [](const testing::TestParamInfo<ScreenCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace gloamer::test
