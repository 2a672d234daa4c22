// The real program's panel driven from the keyboard and the mouse on the X display: pasting into another
// client, deleting and undoing, editing in place, Escape, another keyboard layout, and pasting while the
// accessibility bus is switched off.
#include "CaptureHarness.h"

#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QStandardPaths>

namespace gloamer::test {
namespace {

bool runTool(const QString& program, const QStringList& arguments)
{
    QProcess p;
    p.start(program, arguments);
    return p.waitForFinished(5000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// Switches the session's accessibility off for the life of the object.
struct AccessibilityOff {
    static bool set(bool on)
    {
        return runTool(QStringLiteral("dbus-send"),
            {"--session", "--print-reply", "--dest=org.a11y.Bus", "/org/a11y/bus",
                "org.freedesktop.DBus.Properties.Set", "string:org.a11y.Status", "string:IsEnabled",
                QStringLiteral("variant:boolean:") + (on ? QStringLiteral("true") : QStringLiteral("false"))});
    }
    AccessibilityOff() { ok = set(false); }
    ~AccessibilityOff() { set(true); }
    bool ok = false;
};

// The keyboard under another layout for the life of the object; every other test expects the US one.
struct LayoutInForce {
    explicit LayoutInForce(const QString& layout) : ok(runTool(QStringLiteral("setxkbmap"), {layout})) { }
    ~LayoutInForce() { runTool(QStringLiteral("setxkbmap"), {QStringLiteral("us")}); }
    bool ok;
};

class PanelKeysAppTest : public ProgramFixture {
protected:
    void SetUp() override
    {
        ProgramFixture::SetUp();
        if (IsSkipped())
            return;
        GLOAMER_NEEDS_PROGRAMS("xdotool", "xclip");
    }

    void TearDown() override
    {
        target.stop();
        ProgramFixture::TearDown();
    }

    // The program with two clips, "second" older than "first", and the paste target holding the keyboard.
    void launchWithTwoClips()
    {
        launch(home.path() + QStringLiteral("/run"));
        for (const QString& text : {older, newer}) {
            copyText(text);
            // The previous owner exits as the next copy is made; a read caught in between waits out the
            // toolkit's 5 s clipboard time-out.
            ASSERT_TRUE(waitFor([&] { return firstContent() == text; }, "the copy first in the history", 12000));
        }
        ASSERT_TRUE(target.start(HarnessPaths::client(), {QStringLiteral("paste-target")}));
        ASSERT_TRUE(target.waitForLine(QStringLiteral("ready"), 10000));
        targetWindows = visibleWindows(target.process.processId());
    }

    QString firstContent() const
    {
        const QJsonArray clips = history();
        return clips.isEmpty() ? QString() : clips.first().toObject().value(QStringLiteral("content")).toString();
    }

    static QString xclipOut()
    {
        QProcess p;
        p.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")});
        p.waitForFinished(5000);
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    bool panelShown() const { return windowFrame(app.process.processId()).has_value(); }

    QString focusedWindow() const { return xdotool({"getwindowfocus"}); }

    // The hot key, then waits until the panel is on screen with the keyboard and has stopped moving.
    void showPanel()
    {
        xdotool({"key", "--clearmodifiers", panelChord});
        ASSERT_TRUE(
            waitFor([&] { return (frame = windowFrame(app.process.processId())).has_value(); }, "the panel showing"));
        ASSERT_TRUE(waitFor([&] { return visibleWindows(app.process.processId()).contains(focusedWindow()); },
            "the panel holding the keyboard"));
        ASSERT_TRUE(settled(shot));
    }

    QImage grabPanel() const { return QGuiApplication::primaryScreen()->grabWindow(0).toImage().copy(*frame); }

    // Waits until the panel has looked the same for a third of a second.
    testing::AssertionResult settled(QImage& image) const
    {
        QElapsedTimer unchanged;
        unchanged.start();
        image = grabPanel();
        return waitFor(
            [&] {
                const QImage now = grabPanel();
                if (now != image) {
                    image = now;
                    unchanged.restart();
                }
                return unchanged.elapsed() > 330;
            },
            "the panel looking the same for a third of a second");
    }

    // Sends keys and waits until the panel shows their effect.
    void keysChangingThePanel(const QStringList& keys)
    {
        xdotool(QStringList{"key"} + keys);
        ASSERT_TRUE(waitFor([&] { return grabPanel() != shot; }, "the panel repainting"));
        ASSERT_TRUE(settled(shot));
    }

    QPoint cardCentre(int index) const
    {
        return QPoint(frame->x() + 18 + 14 + 94 + index * 200, frame->y() + 17 + 30 + 18 + 14 + 94);
    }

    // xdotool presses the key that carries the symbol, binding a spare key code to it when the keymap has
    // none: without a Latin layout the chord's D has to be named by its Cyrillic letter.
    QString panelChord = QStringLiteral("super+d");
    const QString older = QStringLiteral("second clip ") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(6);
    const QString newer = QStringLiteral("first clip ") + QUuid::createUuid().toString(QUuid::WithoutBraces).left(6);
    ClientProcess target;
    QStringList targetWindows;
    std::optional<QRect> frame;
    QImage shot;
};

TEST_F(PanelKeysAppTest, RightThenReturnPastesTheSecondClipIntoTheTarget)
{
    launchWithTwoClips();
    showPanel();
    xdotool({"key", "Right", "Return"});
    EXPECT_TRUE(target.waitForLine(QStringLiteral("text:") + older, 5000)) << target.lines.join(u'|').toStdString();
    EXPECT_TRUE(waitFor([&] { return firstContent() == older; }, "the pasted clip first in the file"));
    EXPECT_TRUE(waitFor([&] { return !panelShown(); }, "the panel gone"));
}

TEST_F(PanelKeysAppTest, ADoubleClickPastesToo)
{
    launchWithTwoClips();
    showPanel();
    const QPoint at = cardCentre(1);
    xdotool({"mousemove", QString::number(at.x()), QString::number(at.y())});
    xdotool({"click", "--repeat", "2", "--delay", "80", "1"});
    EXPECT_TRUE(target.waitForLine(QStringLiteral("text:") + older, 5000)) << target.lines.join(u'|').toStdString();
    EXPECT_TRUE(waitFor([&] { return firstContent() == older; }, "the pasted clip first in the file"));
}

TEST_F(PanelKeysAppTest, DeleteThenCtrlZBringsTheClipBackInTheFile)
{
    launchWithTwoClips();
    showPanel();
    xdotool({"key", "Delete"});
    ASSERT_TRUE(waitFor([&] { return !record(newer) && record(older); }, "the first clip gone from the file"));
    xdotool({"key", "ctrl+z"});
    EXPECT_TRUE(waitFor([&] { return firstContent() == newer; }, "the clip back first in the file"));
    EXPECT_TRUE(panelShown());
}

TEST_F(PanelKeysAppTest, SpaceTypingAndCtrlReturnSaveTheText)
{
    launchWithTwoClips();
    showPanel();
    keysChangingThePanel({"space"}); // the editor opens
    xdotool({"type", " edited"});
    xdotool({"key", "ctrl+Return"});
    EXPECT_TRUE(waitFor([&] { return firstContent() == newer + QStringLiteral(" edited"); }, "the edit in the file"));
    EXPECT_TRUE(panelShown());
}

TEST_F(PanelKeysAppTest, EscapeLeavesTheEditorFirstAndThenThePanel)
{
    launchWithTwoClips();
    showPanel();
    keysChangingThePanel({"space"});
    keysChangingThePanel({"Escape"}); // the editor closes
    EXPECT_TRUE(panelShown()) << "the editor's Escape stops there";
    xdotool({"key", "Escape"});
    EXPECT_TRUE(waitFor([&] { return !panelShown(); }, "the panel hiding"));
    EXPECT_EQ(firstContent(), newer) << "a cancel saves nothing";
}

TEST_F(PanelKeysAppTest, CtrlAndTheKeyLabelledZUndoOnAFrenchKeyboard)
{
    GLOAMER_NEEDS_PROGRAMS("setxkbmap");
    launchWithTwoClips();
    ASSERT_TRUE(runTool(QStringLiteral("setxkbmap"), {"fr"}));
    struct Restore {
        ~Restore() { runTool(QStringLiteral("setxkbmap"), {"us"}); }
    } restore;
    showPanel();
    xdotool({"key", "Delete"});
    ASSERT_TRUE(waitFor([&] { return !record(newer); }, "the first clip gone from the file"));
    // xdotool types the key that carries "z" in the layout in use: on AZERTY the one where QWERTY has W.
    xdotool({"key", "ctrl+z"});
    EXPECT_TRUE(waitFor([&] { return firstContent() == newer; }, "the clip back first in the file"));
}

TEST_F(PanelKeysAppTest, WithoutALatinLayoutCtrlAndTheKeyWhereZIsPrintedUndo)
{
    GLOAMER_NEEDS_PROGRAMS("setxkbmap");
    LayoutInForce russian(QStringLiteral("ru"));
    ASSERT_TRUE(russian.ok);
    panelChord = QStringLiteral("super+Cyrillic_ve");
    launchWithTwoClips();
    showPanel();
    xdotool({"key", "Delete"});
    ASSERT_TRUE(waitFor([&] { return !record(newer); }, "the first clip gone from the file"));
    xdotool({"key", "ctrl+Cyrillic_ya"}); // Я shares its key with the Z of a US keyboard
    EXPECT_TRUE(waitFor([&] { return firstContent() == newer; }, "the clip back first in the file"));
}

// Without the switch no key may be sent: the chosen clip is left on the clipboard for the user's own
// paste, and the onboarding window comes forward to ask for the grant.
TEST_F(PanelKeysAppTest, WithoutAccessibilityReturnLeavesTheClipOnTheClipboardAndAsksForTheGrant)
{
    AccessibilityOff off;
    ASSERT_TRUE(off.ok) << "could not switch the session's accessibility off";
    launchWithTwoClips();
    const auto onboarding = [] {
        return xdotool({"search", "--onlyvisible", "--name", "^Welcome to Gloamer$"}).split(u'\n', Qt::SkipEmptyParts);
    };
    // The panel is the program's one visible window that is not the onboarding window.
    const auto panelOnScreen = [&] {
        QStringList windows = visibleWindows(app.process.processId());
        for (const QString& id : onboarding())
            windows.removeAll(id);
        return !windows.isEmpty();
    };
    showPanel();
    xdotool({"key", "Right", "Return"});
    ASSERT_TRUE(waitFor([&] { return !panelOnScreen(); }, "the panel hiding"));
    ASSERT_TRUE(waitFor([&] { return !onboarding().isEmpty(); }, "the onboarding window"));
    EXPECT_TRUE(waitFor([&] { return xclipOut() == older; }, "the chosen clip on the clipboard"));
    EXPECT_FALSE(target.waitForLine(QStringLiteral("text:") + older, 300)) << "no key was sent";
}

struct PasteTargetCase {
    const char* name;
    QString program; // none: the Qt client built beside the tests
    QStringList arguments;
    QString changed; // what the target prints before the field's whole text after each change
};

// With a keymap that has no Latin layout the keyboard has no V for the paste keys, and GTK, unlike Qt,
// will not take the key where V is printed for one. The program is started under that keymap, as on
// the desktop of someone who has only it.
class PanelPasteWithoutALatinLayout : public PanelKeysAppTest, public testing::WithParamInterface<PasteTargetCase> { };

TEST_P(PanelPasteWithoutALatinLayout, ReturnPastesCyrillicAndChineseClipsIntoTheField)
{
    const QString program = GetParam().program.isEmpty() ? HarnessPaths::client() : GetParam().program;
    GLOAMER_NEEDS_PROGRAMS("setxkbmap", program);
    LayoutInForce russian(QStringLiteral("ru"));
    ASSERT_TRUE(russian.ok);
    panelChord = QStringLiteral("super+Cyrillic_ve");
    launch(home.path() + QStringLiteral("/run"));
    const QString tag = QUuid::createUuid().toString(QUuid::WithoutBraces).left(6);
    const QString cyrillic = QStringLiteral("Съешь же ещё этих булок ") + tag;
    const QString chinese = QStringLiteral("你好，世界 ") + tag;
    for (const QString& text : {cyrillic, chinese}) {
        copyText(text);
        ASSERT_TRUE(waitFor([&] { return firstContent() == text; }, "the copy first in the history", 12000));
    }
    ASSERT_TRUE(target.start(program, GetParam().arguments));
    ASSERT_TRUE(target.waitForLine(QStringLiteral("ready"), 15000));

    // The older clip each time: the one pasted before moves to the front. The field learns the value
    // pasted into it, so the island may come up beside the panel: the panel is the window that held the
    // keyboard.
    for (const QString& expected : {cyrillic, cyrillic + chinese}) {
        showPanel();
        const QString panel = focusedWindow();
        xdotool({"key", "Right", "Return"});
        ASSERT_TRUE(target.waitForLine(GetParam().changed + expected, 5000)) << target.lines.join(u'|').toStdString();
        ASSERT_TRUE(
            waitFor([&] { return !visibleWindows(app.process.processId()).contains(panel); }, "the panel gone"));
    }
}

INSTANTIATE_TEST_SUITE_P(Toolkits, PanelPasteWithoutALatinLayout,
    testing::Values(PasteTargetCase{"Qt", {}, {"paste-target"}, "text:"},
        PasteTargetCase{"Gtk3", "/usr/bin/python3", {GLOAMER_SOURCE_DIR "/tests/integration/clients/gtk_form.py", "3"},
            "field:first="},
        PasteTargetCase{"Gtk4", "/usr/bin/python3", {GLOAMER_SOURCE_DIR "/tests/integration/clients/gtk_form.py", "4"},
            "field:name="}),
    [](const testing::TestParamInfo<PasteTargetCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace gloamer::test
