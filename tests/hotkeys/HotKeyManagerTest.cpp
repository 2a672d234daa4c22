#include "hotkeys/HotKeyManager.h"
#include "core/DebugLog.h"
#include "platform/sim/InMemoryDefaultsDomain.h"
#include "platform/sim/SimulatedHotKeyRegistrar.h"
#include "platform/sim/SimulatedScheduler.h"

#include <gtest/gtest.h>

namespace gloamer {
namespace {

using Chord = SimulatedHotKeyRegistrar::Chord;

constexpr Chord panelChord{2, 256};
constexpr Chord magicChord{9, 768};
constexpr Chord fillAllChord{2, 768};

class HotKeyManagerTest : public ::testing::Test {
protected:
    InMemoryDefaultsDomain defaults;
    SimulatedHotKeyRegistrar registrar;
    SimulatedScheduler scheduler;
    HotKeyManager manager{defaults, registrar, scheduler};
    int triggers = 0, magics = 0, fillAlls = 0;

    void SetUp() override
    {
        manager.onTrigger = [this] { ++triggers; };
        manager.onMagicPaste = [this] { ++magics; };
        manager.onFillAll = [this] { ++fillAlls; };
    }
    bool press(Chord c) { return registrar.press(c.keyCode, c.modifiers); }
};

TEST_F(HotKeyManagerTest, InstallGrabsTheThreeDefaultChordsAndRoutesEachPress)
{
    manager.install();
    EXPECT_EQ(registrar.registeredChords(), (std::vector<Chord>{panelChord, magicChord, fillAllChord}));
    press(panelChord);
    press(magicChord);
    press(magicChord);
    press(fillAllChord);
    EXPECT_EQ(triggers, 1);
    EXPECT_EQ(magics, 2);
    EXPECT_EQ(fillAlls, 1);
}

TEST_F(HotKeyManagerTest, InstallTwiceLeavesOneHandlerAndThreeGrabs)
{
    manager.install();
    manager.install();
    EXPECT_EQ(registrar.registeredChords().size(), 3u);
    press(panelChord);
    EXPECT_EQ(triggers, 1);
}

TEST_F(HotKeyManagerTest, NothingIsGrabbedBeforeInstallOrAfterUninstall)
{
    manager.registerMagic();
    EXPECT_TRUE(registrar.registeredChords().empty());
    manager.install();
    manager.uninstall();
    EXPECT_TRUE(registrar.registeredChords().empty());
    EXPECT_FALSE(press(panelChord));
    EXPECT_EQ(triggers, 0);
}

TEST_F(HotKeyManagerTest, PauseReleasesEveryChordAndRegisteringWhilePausedOnlyReleases)
{
    manager.install();
    manager.pause();
    EXPECT_TRUE(registrar.registeredChords().empty());
    manager.registerMagic();
    EXPECT_TRUE(registrar.registeredChords().empty());
    EXPECT_TRUE(manager.isPaused());
    EXPECT_TRUE(manager.registrationFailures().empty());
}

TEST_F(HotKeyManagerTest, UpdateWhilePausedStoresTheChordAndResumeGrabsIt)
{
    manager.install();
    manager.pause();
    int aboutToChange = 0;
    QObject::connect(&manager, &HotKeyManager::aboutToChange, [&] { ++aboutToChange; });
    manager.update(0, 256 | 2048); // Option-Command-A
    EXPECT_EQ(aboutToChange, 1);
    EXPECT_EQ(defaults.intValue("hotkey.keyCode"), 0);
    EXPECT_EQ(defaults.intValue("hotkey.modifiers"), 2304);
    EXPECT_TRUE(registrar.registeredChords().empty());

    manager.resume();
    EXPECT_FALSE(manager.isPaused());
    EXPECT_TRUE(registrar.isRegistered(0, 2304));
    EXPECT_FALSE(registrar.isRegistered(2, 256));
    EXPECT_EQ(registrar.registeredChords().size(), 3u);
}

TEST_F(HotKeyManagerTest, UpdateWhileInstalledMovesTheGrab)
{
    manager.install();
    manager.updateFillAllHotkey(3, 4096); // Control-F
    EXPECT_FALSE(registrar.isRegistered(fillAllChord.keyCode, fillAllChord.modifiers));
    EXPECT_TRUE(registrar.isRegistered(3, 4096));
    EXPECT_EQ(manager.chord(HotKeySlot::fillAll), (KeyChord{3, 4096}));
}

// Whoever reads the chord as its stored values change (the settings, another thread) never finds the
// new key with the old modifiers.
TEST_F(HotKeyManagerTest, AStoredChordChangesKeyAndModifiersTogether)
{
    QList<KeyChord> seen;
    QObject::connect(&defaults, &DefaultsDomain::valueChanged,
        [&](const QString&) { seen << manager.chord(HotKeySlot::magicPaste); });
    manager.updateMagicHotkey(2, 4096 + 2048); // Control-Alt-D
    ASSERT_FALSE(seen.isEmpty());
    for (const KeyChord& chord : seen)
        EXPECT_EQ(chord, (KeyChord{2, 4096 + 2048}));
}

TEST_F(HotKeyManagerTest, PassThroughBeforeInstallSendsAndSchedulesNothing)
{
    manager.passThroughMagic();
    EXPECT_TRUE(registrar.sentChords().empty());
    EXPECT_EQ(scheduler.pendingCount(), 0);
}

TEST_F(HotKeyManagerTest, PassThroughSendsTheChordWithoutCatchingItAndGrabsItAgainLater)
{
    manager.install();
    manager.passThroughMagic();
    EXPECT_EQ(registrar.sentChords(), std::vector<Chord>{magicChord});
    EXPECT_FALSE(press(magicChord));
    EXPECT_EQ(magics, 0);

    scheduler.advance(199);
    EXPECT_FALSE(manager.isRegistered(HotKeySlot::magicPaste));
    scheduler.advance(1);
    EXPECT_TRUE(manager.isRegistered(HotKeySlot::magicPaste));
    press(magicChord);
    EXPECT_EQ(magics, 1);
}

TEST_F(HotKeyManagerTest, PassThroughDuringAPauseSendsButDoesNotGrabAgain)
{
    manager.install();
    manager.pause();
    manager.passThroughMagic();
    EXPECT_EQ(registrar.sentChords().size(), 1u);
    scheduler.advance(500);
    EXPECT_TRUE(registrar.registeredChords().empty());
}

TEST_F(HotKeyManagerTest, AChordHeldByAnotherApplicationIsReportedAndLogged)
{
    registrar.setTakenByOtherClient(panelChord.keyCode, panelChord.modifiers);
    int changes = 0;
    QObject::connect(&manager, &HotKeyManager::registrationFailuresChanged, [&] { ++changes; });
    const auto logged = DebugLog::shared().entries().size();

    manager.install();
    ASSERT_EQ(manager.registrationFailures().size(), 1u);
    EXPECT_EQ(manager.registrationFailures()[0],
        (HotKeyFailure{HotKeySlot::panel, KeyChord{2, 256}, HotKeyError::alreadyTaken}));
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(manager.isRegistered(HotKeySlot::magicPaste));
    const auto entries = DebugLog::shared().entries();
    ASSERT_GT(entries.size(), logged);
    EXPECT_EQ(entries.last().level, DebugLog::Level::Warn);
    EXPECT_TRUE(entries.last().message.contains("not registered"));

    registrar.setTakenByOtherClient(panelChord.keyCode, panelChord.modifiers, false);
    manager.registerPanel();
    EXPECT_TRUE(manager.registrationFailures().empty());
    EXPECT_EQ(changes, 2);
}

// What the program writes to stderr when another program holds a chord, or takes it after a keymap
// change: the chord as the user reads it everywhere else, never the stored numbers.
TEST_F(HotKeyManagerTest, TheWarningOnStderrNamesTheHeldChordInWords)
{
    static QStringList warnings;
    warnings.clear();
    const QtMessageHandler previous
        = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& message) {
              if (type == QtWarningMsg)
                  warnings << message;
          });
    registrar.setTakenByOtherClient(magicChord.keyCode, magicChord.modifiers);
    manager.install();
    emit registrar.chordTakenElsewhere(2, 256 + 4096);
    qInstallMessageHandler(previous);

    ASSERT_EQ(warnings.size(), 2) << warnings.join(u'\n').toStdString();
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("Shift+Super+V is held by another program")))
        << warnings[0].toStdString();
    EXPECT_TRUE(warnings[1].startsWith(QStringLiteral("Ctrl+Super+D is held by another program")))
        << warnings[1].toStdString();
    for (const QString& line : warnings) {
        EXPECT_FALSE(line.contains(QStringLiteral("keyCode"))) << line.toStdString();
        EXPECT_FALSE(line.contains(QStringLiteral("768"))) << line.toStdString();
    }
}

TEST_F(HotKeyManagerTest, StoredValuesFallBackToTheDefaultWhenAbsentOrOutOfRange)
{
    EXPECT_EQ(manager.chord(HotKeySlot::panel), (KeyChord{2, 256}));
    EXPECT_EQ(manager.chord(HotKeySlot::magicPaste), (KeyChord{9, 768}));
    EXPECT_EQ(manager.chord(HotKeySlot::fillAll), (KeyChord{2, 768}));
    defaults.setInt("hotkey.magic.keyCode", -4);
    defaults.setInt("hotkey.magic.modifiers", qint64(1) << 40);
    EXPECT_EQ(manager.chord(HotKeySlot::magicPaste), (KeyChord{9, 768}));
    defaults.setString("hotkey.keyCode", "D");
    EXPECT_EQ(manager.stored("hotkey.keyCode", 2), 2u);
    defaults.setInt("hotkey.keyCode", 40);
    EXPECT_EQ(manager.stored("hotkey.keyCode", 2), 40u);
}

TEST_F(HotKeyManagerTest, UninstallEndsAPauseAndClearsFailures)
{
    registrar.setTakenByOtherClient(9, 768);
    manager.install();
    manager.pause();
    manager.uninstall();
    EXPECT_FALSE(manager.isPaused());
    EXPECT_FALSE(manager.isInstalled());
    EXPECT_TRUE(manager.registrationFailures().empty());
}

// Key chords ------------------------------------------------------------------------------------

TEST(KeyChordTest, NamesEveryKeyOfTheTableAndFallsBackToTheCode)
{
    EXPECT_EQ(KeyChord::keyNames().size(), 73u);
    struct Case {
        std::uint32_t code;
        const char* name;
    } cases[] = {{0, "A"}, {2, "D"}, {9, "V"}, {50, "`"}, {42, "\\"}, {43, ","}, {49, "Space"}, {36, "Return"},
        {53, "Escape"}, {126, "Up"}, {51, "Backspace"}, {117, "Delete"}, {48, "Tab"}, {116, "Page Up"}, {122, "F1"},
        {111, "F12"}, {200, "Key 200"}, {10, "Key 10"}};
    for (const auto& c : cases)
        EXPECT_EQ(KeyChord::keyName(c.code), QString::fromUtf8(c.name)) << c.code;
}

// One cap per key in Control, Option, Shift, Super order, each the word Linux names it by; as text the
// same words joined by "+", so the key caps of the island and the onboarding read as the settings and
// the messages write the chord.
TEST(KeyChordTest, KeyCapsAndTextNameTheKeysByTheSameWords)
{
    struct Case {
        KeyChord chord;
        const char* text;
    } cases[] = {
        {{9, 768}, "Shift+Super+V"}, {{2, 256}, "Super+D"},
        {{49, 4096 + 2048 + 512 + 256}, "Ctrl+Alt+Shift+Super+Space"}, {{9, 2048 + 512}, "Alt+Shift+V"},
        {{49, 4096}, "Ctrl+Space"}, {{9, 512}, "Shift+V"}, {{9, 4096 + 2048}, "Ctrl+Alt+V"},
        {{36, 4096}, "Ctrl+Return"}, {{123, 256 + 512}, "Shift+Super+Left"}, {{53, 256}, "Super+Escape"},
        {{51, 512}, "Shift+Backspace"}, {{116, 2048}, "Alt+Page Up"},
        {{2, 1 << 16}, "D"}, // unknown bits carried, not shown
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.chord.displayText(), QString::fromUtf8(c.text));
        EXPECT_EQ(c.chord.displayWords(), QString::fromUtf8(c.text).split(u'+')) << c.text;
    }
}

TEST(KeyChordTest, CarbonModifiersFromQtTreatSuperAsCommandAndDropTheRest)
{
    EXPECT_EQ(KeyChord::carbonModifiers(Qt::MetaModifier | Qt::ShiftModifier), 768u);
    EXPECT_EQ(KeyChord::carbonModifiers(Qt::ControlModifier | Qt::AltModifier | Qt::KeypadModifier), 6144u);
    EXPECT_EQ(KeyChord::carbonModifiers(Qt::NoModifier | Qt::GroupSwitchModifier), 0u);
}

} // namespace
} // namespace gloamer
