#include "CaptureHarness.h"

#include <QTest>

#include "capture/Paster.h"
#include "notch/NotchKeyWatcher.h"
#include "platform/HotKeyRegistrar.h"
#include "platform/linux/LiveAccessibilityTrust.h"
#include "platform/linux/LiveGlobalKeyMonitor.h"
#include "platform/linux/LiveHotKeyRegistrar.h"
#include "platform/linux/LiveKeySender.h"

#include <QKeySequence>
#include <QRegularExpression>
#include <QUuid>

// The desktop's accessibility keyboard settings, the X server's AccessX filters switched on with xkbset
// as GNOME, MATE and Xfce switch them on: Slow Keys (a key counts once held for its delay), Bounce Keys
// (a key pressed again soon after its release is dropped) and Sticky Keys (a modifier pressed and let go
// stays on for the next key). The program's own keys must reach the application in front through them,
// and what it follows of the user's typing must be what reached the applications.

namespace gloamer::test {
namespace {

bool xkbset(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xkbset"), arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// Every other test expects the filters off.
struct FiltersOff {
    ~FiltersOff() { xkbset({"-slowkeys", "-bouncekeys", "-sticky"}); }
};

struct AccessXCase {
    const char* name;
    QStringList settings; // xkbset's arguments
};

// Slow Keys of 400 ms, the delay the desktops offer first; Bounce Keys of 300 ms; Sticky Keys as GNOME
// switches them on (two keys pressed together switch them off again).
const AccessXCase kFilters[] = {
    {"slowKeys", {"slowkeys", "400"}},
    {"bounceKeys", {"bouncekeys", "300"}},
    {"stickyKeys", {"sticky", "twokey"}},
    {"allThree", {"slowkeys", "400", "bouncekeys", "300", "sticky", "twokey"}},
};

void PrintTo(const AccessXCase& filter, std::ostream* out)
{
    *out << filter.name;
}

std::string caseName(const testing::TestParamInfo<AccessXCase>& info)
{
    return info.param.name;
}

bool stickyKeysOn()
{
    QProcess process;
    process.start(QStringLiteral("xkbset"), {QStringLiteral("q")});
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).contains(QStringLiteral("Sticky-Keys = On"));
}

// The program's keys into another program, with the filter on: the panel's and the magic paste's
// Ctrl+V, a terminal's Ctrl+Shift+V, Shift+Insert, Fill All's Ctrl+A and Ctrl+Z, and a chord passed on.
class AccessXSyntheticKeys : public CaptureHarness, public testing::WithParamInterface<AccessXCase> {
protected:
    void SetUp() override
    {
        CaptureHarness::SetUp();
        if (IsSkipped())
            return;
        GLOAMER_NEEDS_PROGRAMS("xkbset", "xdotool");
        keys = std::make_unique<LiveKeySender>();
        ASSERT_TRUE(keys->isAvailable()) << "XTest is missing";
        trust.requestTrust();
        ASSERT_TRUE(waitFor([&] { return trust.isTrusted(); }, "trust from the session's accessibility bus"));
        paster = std::make_unique<Paster>(*monitor, *keys, trust, *frontmost, *scheduler);
        ASSERT_TRUE(target.start(clientPath(), {QStringLiteral("paste-target")}));
        ASSERT_TRUE(target.waitForLine(QStringLiteral("ready"), 10000));
        ASSERT_TRUE(xkbset(GetParam().settings));
    }

    void TearDown() override
    {
        // Under Slow Keys the server lets go of the last chord's keys only once their paced releases
        // come due; the next test must not meet them held. Quiet for longer than the keys' delay.
        if (GetParam().settings.contains(QStringLiteral("slowkeys")))
            EXPECT_TRUE(waitForKeysUp(800, 10000)) << "the program's keys were still going down";
        CaptureHarness::TearDown();
    }

    // The keys (not modifiers alone) that reached the program in front, once `count` of them have come
    // (a loaded machine may hand them on late) and it has handled everything sent before.
    QStringList keysInFront(qsizetype count)
    {
        static const QRegularExpression key(QStringLiteral("^key:(.*\\+)?(V|A|Z|Ins)$"));
        waitFor(
            [&] {
                target.readLines();
                return target.lines.filter(key).size() >= count;
            },
            "the keys in front", 10000);
        target.process.write("sync\n");
        EXPECT_TRUE(target.waitForLine(QStringLiteral("synced"), 10000));
        target.readLines();
        QStringList found = target.lines.filter(key);
        target.lines.clear();
        return found;
    }

    ClipItem textClip(const QString& text)
    {
        ClipItem clip;
        clip.id = QUuid::createUuid();
        clip.content = text;
        clip.label = QStringLiteral("Text");
        clip.displayValue = text;
        clip.sourceAppName = QStringLiteral("Test");
        clip.date = QDateTime::currentDateTimeUtc();
        clip.meta = QStringLiteral("Text");
        return clip;
    }

    FiltersOff filtersOff;
    LiveAccessibilityTrust trust;
    std::unique_ptr<LiveKeySender> keys;
    std::unique_ptr<Paster> paster;
    ClientProcess target;
};

TEST_P(AccessXSyntheticKeys, EveryChordTheProgramTypesArrivesOnce)
{
    const struct {
        SyntheticChord chord;
        QString seen;
    } chords[] = {
        {SyntheticChord::paste(), QStringLiteral("key:Ctrl+V")},
        {SyntheticChord::paste(true), QStringLiteral("key:Ctrl+Shift+V")},
        {SyntheticChord::insertSelection(), QStringLiteral("key:Shift+Ins")},
        {SyntheticChord::selectAll(), QStringLiteral("key:Ctrl+A")},
        // Fill All's pair, one straight after the other, as it selects a field's text and pastes.
        {SyntheticChord::selectAll(), QStringLiteral("key:Ctrl+A")},
        {SyntheticChord::paste(), QStringLiteral("key:Ctrl+V")},
        {SyntheticChord::undo(), QStringLiteral("key:Ctrl+Z")},
    };
    QStringList expected;
    for (const auto& c : chords) {
        ASSERT_EQ(keys->send(c.chord), KeySendResult::Sent) << describe(c.chord).toStdString();
        expected << c.seen;
    }
    EXPECT_EQ(keysInFront(expected.size()), expected);
    EXPECT_EQ(keys->sendUnlessKeysHeld(SyntheticChord::paste()), KeySendResult::Sent);
    EXPECT_EQ(keysInFront(1), QStringList{QStringLiteral("key:Ctrl+V")});

    // The hot keys pass a chord on to the program in front (the magic paste's, where nothing is to fill).
    LiveHotKeyRegistrar registrar;
    ASSERT_TRUE(registrar.sendChord(9, CarbonModifier::command | CarbonModifier::shift));
    EXPECT_TRUE(waitFor(
        [&] {
            target.readLines();
            return target.lines.indexOf(QRegularExpression(QStringLiteral("^key:(?=.*Meta)(?=.*Shift).*\\+V$"))) >= 0;
        },
        "the chord passed on", 10000))
        << target.lines.join(u'|').toStdString();

    if (GetParam().settings.contains(QStringLiteral("sticky")))
        EXPECT_TRUE(stickyKeysOn()) << "the program's keys switched Sticky Keys off";
}

TEST_P(AccessXSyntheticKeys, APanelPasteAndAMagicPastePasteTheirText)
{
    ASSERT_EQ(paster->activate(textClip(QStringLiteral("picked in the panel"))), Paster::ClipPasteResult::started);
    EXPECT_TRUE(target.waitForLine(QStringLiteral("text:picked in the panel"), 10000))
        << target.lines.join(QLatin1Char('|')).toStdString();

    // Replacing what the field holds: Ctrl+A, then Ctrl+V.
    target.lines.clear();
    ASSERT_EQ(paster->magicPaste(QStringLiteral("magic value"), true), Paster::MagicPasteResult::started);
    EXPECT_TRUE(target.waitForLine(QStringLiteral("text:magic value"), 10000))
        << target.lines.join(QLatin1Char('|')).toStdString();
    ASSERT_TRUE(waitFor([&] { return !paster->isMagicPasting(); }, "the magic paste to end", 15000));
    target.process.write("sync\n");
    ASSERT_TRUE(target.waitForLine(QStringLiteral("synced"), 10000));
    const QStringList texts = target.lines.filter(QRegularExpression(QStringLiteral("^text:")));
    EXPECT_EQ(texts.isEmpty() ? QString() : texts.last(), QStringLiteral("text:magic value"));
}

INSTANTIATE_TEST_SUITE_P(Filters, AccessXSyntheticKeys, testing::ValuesIn(kFilters), caseName);

// The island follows Left and Right typed in another program: only the presses that reached it.
class AccessXIslandKeys : public testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X display";
        GLOAMER_NEEDS_PROGRAMS("xkbset", "xdotool");
        watcher.onStep = [this](int step) { steps.push_back(step); };
        watcher.onRelease = [this] { ++released; };
        QObject::connect(&monitor, &GlobalKeyMonitor::keyPressed, &monitor, [this](const GlobalKeyPress& press) {
            if (press.keyCode == 53) // Escape
                ++marks;
        });
    }

    // Presses `keys` (xdotool's key, keydown, keyup and sleep words), then Escape held long past every
    // filter's delay, which the island lets pass and which marks the end: the presses come in order,
    // so every step is in once the marker is.
    testing::AssertionResult typeThenMark(const QStringList& keys)
    {
        const int before = marks;
        if (!keys.isEmpty())
            xdotool(keys);
        xdotool({"keydown", "Escape", "sleep", "0.7", "keyup", "Escape", "sleep", "0.4"});
        return waitFor([&] { return marks > before; }, "the marker", 10000);
    }

    FiltersOff filtersOff;
    LiveGlobalKeyMonitor monitor;
    NotchKeyWatcher watcher{NotchKeyWatcher::monitorDriver(monitor), NotchKeyWatcher::Mode::arrows};
    std::vector<int> steps;
    int released = 0;
    int marks = 0;
};

TEST_F(AccessXIslandKeys, WithSlowKeysABriefPressNoProgramGotStepsNothing)
{
    ASSERT_TRUE(xkbset({"slowkeys", "400"}));
    watcher.start();
    ASSERT_TRUE(watcher.isRunning());
    // A 70 ms brush of Right, which the server drops, then Right held past the delay.
    ASSERT_TRUE(typeThenMark({"keydown", "Right", "sleep", "0.07", "keyup", "Right", "sleep", "0.2", "keydown", "Right",
        "sleep", "0.7", "keyup", "Right"}));
    EXPECT_EQ(steps, std::vector<int>{+1});
    // A brush of another key ends no arrow session either; a Left held past the delay steps back.
    ASSERT_TRUE(typeThenMark({"keydown", "a", "sleep", "0.07", "keyup", "a", "sleep", "0.2", "keydown", "Left", "sleep",
        "0.7", "keyup", "Left"}));
    EXPECT_EQ(steps, (std::vector<int>{+1, -1}));
    EXPECT_EQ(released, 0);
}

TEST_F(AccessXIslandKeys, WithBounceKeysADoubledPressStepsOnce)
{
    ASSERT_TRUE(xkbset({"bouncekeys", "300"}));
    watcher.start();
    ASSERT_TRUE(watcher.isRunning());
    // Right bounced: pressed again 70 ms after its release. Applications get it once.
    ASSERT_TRUE(typeThenMark({"key", "Right", "sleep", "0.07", "key", "Right", "sleep", "0.4"}));
    EXPECT_EQ(steps, std::vector<int>{+1});
    // Two presses further apart than the delay are two steps.
    ASSERT_TRUE(typeThenMark({"key", "Left", "sleep", "0.5", "key", "Left", "sleep", "0.4"}));
    EXPECT_EQ(steps, (std::vector<int>{+1, -1, -1}));
    EXPECT_EQ(released, 0);
}

} // namespace
} // namespace gloamer::test
