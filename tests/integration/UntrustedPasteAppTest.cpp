// The real program with the session's accessibility switched off, under the window managers people
// run: its welcome window is open behind the program the person types into, and Return in the panel
// leaves the clip on the clipboard and the keyboard in that program, where Ctrl+V pastes it by hand.
#include "CaptureHarness.h"
#include "SessionSwitches.h"
#include "HeldKeys.h"
#include "WindowManagerProcess.h"

namespace gloamer::test {
namespace {

// The managed windows from the bottom of the stack to the top, as the window manager lists them.
QStringList stacking()
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {"-root", "_NET_CLIENT_LIST_STACKING"});
    xprop.waitForFinished(5000);
    const QString listed = QString::fromLatin1(xprop.readAllStandardOutput()).section(u'#', 1);
    QStringList ids;
    for (const QString& hex : listed.split(u',', Qt::SkipEmptyParts))
        ids << QString::number(hex.trimmed().toULong(nullptr, 16));
    return ids;
}

class UntrustedPasteAppTest : public ProgramFixture, public testing::WithParamInterface<WindowManagerCase> {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        GLOAMER_NEEDS_PROGRAMS(
            "xdotool", "xclip", "xprop", "dbus-send", WindowManagerProcess::program(GetParam().kind));
        // A key held through xdotool is let go by a second process, which a loaded machine may start
        // late enough for the server to repeat the key.
        setKeyAutoRepeat(false);
        ASSERT_TRUE(windowManager.start(GetParam().kind, home.path() + QStringLiteral("/wm")))
            << WindowManagerProcess::program(GetParam().kind).toStdString() << " never managed the display";
        ASSERT_TRUE(setAccessibility(false));
        accessibilityOff = true;
        launch(home.path() + QStringLiteral("/run"));
    }

    void TearDown() override
    {
        target.stop();
        ProgramFixture::TearDown();
        windowManager.stop();
        setKeyAutoRepeat(true);
        if (accessibilityOff)
            EXPECT_TRUE(setAccessibility(true));
    }

    QString welcomeWindow() const
    {
        return xdotool({"search", "--onlyvisible", "--pid", QString::number(app.process.processId()), "--name",
                           "^Welcome to Gloamer$"})
            .section(u'\n', 0, 0);
    }

    WindowManagerProcess windowManager;
    ClientProcess target;
    bool accessibilityOff = false;
};

TEST_P(UntrustedPasteAppTest, ReturnInThePanelLeavesTheKeyboardInTheProgramTheUserCameFrom)
{
    QString welcome;
    ASSERT_TRUE(waitFor([&] { return !(welcome = welcomeWindow()).isEmpty(); }, "the welcome window at launch", 10000));
    const QString clip = QStringLiteral("pasted by hand ") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    copyText(clip);
    ASSERT_TRUE(waitFor([&] { return record(clip).has_value(); }, "the copy in the history", 10000));

    // The program the user types into comes up over the welcome window and takes the keyboard.
    ASSERT_TRUE(target.start(HarnessPaths::client(), {QStringLiteral("paste-target")}));
    ASSERT_TRUE(target.waitForLine(QStringLiteral("ready"), 15000));
    const QStringList targetWindows = visibleWindows(target.process.processId());
    ASSERT_FALSE(targetWindows.isEmpty());
    const QString front = targetWindows.front();
    const auto above = [](const QString& upper, const QString& lower) {
        const QStringList order = stacking();
        return order.indexOf(upper) > order.indexOf(lower) && order.contains(lower);
    };
    ASSERT_TRUE(waitFor([&] { return above(front, welcome); }, "the program over the welcome window"));
    ASSERT_TRUE(waitFor([&] { return xdotool({"getwindowfocus"}) == front; }, "the program holding the keyboard"));

    ASSERT_TRUE(key("super+d"));
    ASSERT_TRUE(waitFor(
        [&] {
            return xdotool({"getwindowpid", xdotool({"getwindowfocus"})}).toLongLong() == app.process.processId()
                && xdotool({"getwindowfocus"}) != welcome;
        },
        "the panel holding the keyboard", 10000));
    ASSERT_TRUE(key("Return"));

    // The paste the program could not make brings its welcome window up to say why, once.
    ASSERT_TRUE(waitFor([&] { return above(welcome, front); }, "the welcome window brought up", 10000));
    // The keyboard stays where the user came from, and stays there.
    QElapsedTimer held;
    held.start();
    EXPECT_TRUE(waitFor(
        [&] {
            if (xdotool({"getwindowfocus"}) != front)
                held.restart();
            return held.elapsed() >= 500;
        },
        "the keyboard in the program the user came from", 5000))
        << "the keyboard is in " << xdotool({"getwindowname", xdotool({"getwindowfocus"})}).toStdString();

    ASSERT_TRUE(key("ctrl+v"));
    EXPECT_TRUE(target.waitForLine(QStringLiteral("text:") + clip, 5000)) << target.lines.join(u'|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, UntrustedPasteAppTest,
    testing::Values(WindowManagerCase{"openbox", WindowManagerProcess::Kind::openbox},
        WindowManagerCase{"icewm", WindowManagerProcess::Kind::icewm}),
    [](const testing::TestParamInfo<WindowManagerCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace gloamer::test
