// The panel's core flow in the real program under each window manager people run, with another program
// in front and the pointer resting on it: Super+D shows the panel, the arrows pick a clip, Return pastes
// it into the program in front, Super+D again and Escape hide the panel; and Super+D pressed again and
// again toggles the panel each time without typing into that program.
#include "CaptureHarness.h"
#include "HeldKeys.h"
#include "PersonInput.h"
#include "WindowManagerProcess.h"
#include "support/NeededPrograms.h"

#include <QRegularExpression>
#include <QStandardPaths>

#include <X11/keysym.h>

namespace gloamer::test {
namespace {

class CoreFlowAppTest : public ProgramFixture, public testing::WithParamInterface<WindowManagerCase> {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        const QString program = WindowManagerProcess::program(GetParam().kind);
        GLOAMER_NEEDS_PROGRAMS("xdotool", "xclip", program);
        // A key held through xdotool is let go by a second process, which a loaded machine may start
        // late enough for the server to repeat the key.
        setKeyAutoRepeat(false);
        ASSERT_TRUE(windowManager.start(GetParam().kind, home.path() + QStringLiteral("/wm")))
            << program.toStdString() << " never managed the display";
        launch(home.path() + QStringLiteral("/run"));
        for (const QString& text : {older, newer}) {
            copyText(text);
            ASSERT_TRUE(waitFor([&] { return firstContent() == text; }, "the copy first in the history", 12000));
        }
        ASSERT_TRUE(target.start(HarnessPaths::client(), {QStringLiteral("paste-target")}));
        ASSERT_TRUE(target.waitForLine(QStringLiteral("ready"), 15000));
        const QStringList windows = visibleWindows(target.process.processId());
        ASSERT_FALSE(windows.isEmpty());
        // The pointer rests on the program the person was typing into.
        xdotool({"mousemove", "--window", windows.front(), "30", "20"});
        ASSERT_TRUE(waitFor([&] { return windows.contains(xdotool({"getwindowfocus"})); },
            "the program in front holding the keyboard"));
    }

    void TearDown() override
    {
        target.stop();
        ProgramFixture::TearDown();
        windowManager.stop();
        setKeyAutoRepeat(true);
    }

    QString firstContent() const
    {
        const QJsonArray clips = history();
        return clips.isEmpty() ? QString() : clips.first().toObject().value(QStringLiteral("content")).toString();
    }

    static QRect geometry(const QString& id)
    {
        QHash<QString, int> values;
        for (const QString& line : xdotool({"getwindowgeometry", "--shell", id}).split(u'\n'))
            if (const qsizetype eq = line.indexOf(u'='); eq > 0)
                values.insert(line.left(eq), line.mid(eq + 1).toInt());
        return QRect(values.value("X"), values.value("Y"), values.value("WIDTH"), values.value("HEIGHT"));
    }

    // The panel's window: the program's visible window as wide as the panel along the bottom of the
    // screen (after a paste, the island may show at the top for the field that now has a value).
    QString panelWindow() const
    {
        const int middle = QGuiApplication::primaryScreen()->geometry().center().y();
        for (const QString& id : visibleWindows(app.process.processId()))
            if (const QRect frame = geometry(id); frame.width() > 600 && frame.center().y() > middle)
                return id;
        return {};
    }

    bool panelShown() const { return !panelWindow().isEmpty(); }

    bool panelHoldsTheKeyboard() const
    {
        const QString panel = panelWindow();
        return !panel.isEmpty() && xdotool({"getwindowfocus"}) == panel;
    }

    std::optional<QRect> frame() const
    {
        const QString panel = panelWindow();
        return panel.isEmpty() ? std::nullopt : std::optional<QRect>(geometry(panel));
    }

    // Waits until the panel's window has stood still (or stayed away) for a quarter of a second: its
    // slide is over.
    testing::AssertionResult panelAtRest() const
    {
        std::optional<QRect> last = frame();
        QElapsedTimer still;
        still.start();
        return waitFor(
            [&] {
                const std::optional<QRect> now = frame();
                if (now != last) {
                    last = now;
                    still.restart();
                }
                return still.elapsed() >= 250;
            },
            "the panel at rest");
    }

    // Super+D as a person presses it: Super first, then D, held a moment, let go in turn.
    static void pressSuperD() { holdChord({XK_Super_L, XK_d}, 120).join(); }

    // The keys and text that reached the program in front, once it has handled everything sent before.
    QStringList typedInFront()
    {
        target.process.write("sync\n");
        EXPECT_TRUE(target.waitForLine(QStringLiteral("synced")));
        target.readLines();
        QStringList typed;
        for (const QString& line : std::as_const(target.lines))
            // Super alone may pass to it under a window manager that leaves the key alone.
            if ((line.startsWith(QStringLiteral("key:")) && line.endsWith(u'D'))
                || line.startsWith(QStringLiteral("text:")))
                typed << line;
        return typed;
    }

    const QString older = QStringLiteral("second clip ") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(6);
    const QString newer = QStringLiteral("first clip ") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(6);
    WindowManagerProcess windowManager;
    ClientProcess target;
};

TEST_P(CoreFlowAppTest, SuperDThenRightAndReturnPasteIntoTheProgramInFrontAndEscapeHidesThePanel)
{
    pressSuperD();
    ASSERT_TRUE(waitFor([&] { return panelShown(); }, "the panel showing"));
    ASSERT_TRUE(waitFor([&] { return panelHoldsTheKeyboard(); }, "the panel holding the keyboard"));
    EXPECT_EQ(typedInFront(), QStringList()) << "the chord reached the program in front";
    ASSERT_TRUE(panelAtRest());
    holdKey(QStringLiteral("Right"));
    holdKey(QStringLiteral("Return"));
    EXPECT_TRUE(target.waitForLine(QStringLiteral("text:") + older, 8000)) << target.lines.join(u'|').toStdString();
    EXPECT_TRUE(waitFor([&] { return !panelShown(); }, "the panel gone after the paste"));
    EXPECT_TRUE(waitFor([&] { return firstContent() == older; }, "the pasted clip first in the file"));

    pressSuperD();
    ASSERT_TRUE(waitFor([&] { return panelShown() && panelHoldsTheKeyboard(); }, "the panel back with the keyboard"));
    ASSERT_TRUE(panelAtRest());
    holdKey(QStringLiteral("Escape"));
    EXPECT_TRUE(waitFor([&] { return !panelShown(); }, "Escape hiding the panel"));
    EXPECT_EQ(typedInFront(), QStringList{QStringLiteral("text:") + older})
        << "only the paste reached the program in front";
}

TEST_P(CoreFlowAppTest, TenPressesOfSuperDToggleThePanelTenTimesAndTypeNothing)
{
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i + 1);
        const bool shows = i % 2 == 0;
        pressSuperD();
        ASSERT_TRUE(waitFor([&] { return panelShown() == shows; }, shows ? "the panel showing" : "the panel hiding"));
        if (shows) {
            ASSERT_TRUE(waitFor([&] { return panelHoldsTheKeyboard(); }, "the panel holding the keyboard"));
        }
        // The next press meets a panel done with its slide.
        ASSERT_TRUE(panelAtRest());
    }
    EXPECT_EQ(typedInFront(), QStringList()) << "Super+D reached the program in front";
}

// Presses as people and desktops make them, the panel shown by every other one: resting on Super a
// moment before D, while a window manager that keeps Super holds the keyboard; and as the X server
// announces a new keyboard to every client, which it does when another device types its first key
// (XTest does at the first press after a start), just as the chord that key begins goes down. Loading
// the keymap again announces one on demand, here as D follows Super.
TEST_P(CoreFlowAppTest, SuperDPressedSlowlyOrAsANewKeyboardIsAnnouncedTogglesThePanelAndTypesNothing)
{
    GLOAMER_NEEDS_PROGRAMS("setxkbmap");
    struct Style {
        const char* name;
        int superToD; // ms
        bool announceKeyboard;
    };
    const Style styles[] = {{"resting on Super", 700, false}, {"as a new keyboard is announced", 50, true}};
    for (const Style& style : styles) {
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(std::string(style.name) + ", press " + std::to_string(i + 1));
            const bool shows = i % 2 == 0;
            std::thread chord = holdChord({XK_Super_L, XK_d}, 120, style.superToD);
            if (style.announceKeyboard)
                QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("us")});
            chord.join();
            ASSERT_TRUE(
                waitFor([&] { return panelShown() == shows; }, shows ? "the panel showing" : "the panel hiding"));
            if (shows) {
                ASSERT_TRUE(waitFor([&] { return panelHoldsTheKeyboard(); }, "the panel holding the keyboard"));
            }
            ASSERT_TRUE(panelAtRest());
        }
    }
    EXPECT_EQ(typedInFront(), QStringList()) << "Super+D reached the program in front";
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, CoreFlowAppTest,
    testing::Values(WindowManagerCase{"openbox", WindowManagerProcess::Kind::openbox},
        WindowManagerCase{"xfwm4", WindowManagerProcess::Kind::xfwm4},
        WindowManagerCase{"mutter", WindowManagerProcess::Kind::mutter},
        WindowManagerCase{"icewm", WindowManagerProcess::Kind::icewm}),
    [](const testing::TestParamInfo<WindowManagerCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace gloamer::test
