#include "platform/HotKeyRegistrar.h"
#include "platform/linux/LiveHotKeyRegistrar.h"
#include "platform/linux/LiveKeySender.h"

#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QStandardPaths>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "CaptureHarness.h"
#include "HeldKeys.h"
#include "ScratchDisplay.h"
#include "WindowManagerProcess.h"
#include "support/NeededPrograms.h"
#include "support/TestSupport.h"

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace gloamer;
using gloamer::test::waitFor;

namespace {

constexpr std::uint32_t kD = 2;
constexpr std::uint32_t kV = 9;
constexpr std::uint32_t kCommand = CarbonModifier::command;
constexpr std::uint32_t kShift = CarbonModifier::shift;

bool runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

bool xdotool(const QStringList& arguments)
{
    return runTool(QStringLiteral("xdotool"), arguments);
}

// A second X client, to hold grabs of its own and to receive synthetic keys.
class OtherClient {
public:
    OtherClient()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        if (xcb_connection_has_error(m_connection)) {
            xcb_disconnect(m_connection);
            m_connection = nullptr;
            return;
        }
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_symbols = xcb_key_symbols_alloc(m_connection);
    }
    ~OtherClient()
    {
        if (m_symbols)
            xcb_key_symbols_free(m_symbols);
        if (m_connection)
            xcb_disconnect(m_connection);
    }

    bool isConnected() const { return m_connection != nullptr; }

    xcb_keycode_t keycode(xcb_keysym_t sym) const
    {
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_symbols, sym);
        const xcb_keycode_t code = codes ? codes[0] : 0;
        free(codes);
        return code;
    }

    // Grabs the key with exactly these modifiers; false on BadAccess.
    bool grab(xcb_keysym_t sym, std::uint16_t mods)
    {
        auto cookie = xcb_grab_key_checked(
            m_connection, 0, m_root, mods, keycode(sym), XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookie)) {
            free(error);
            return false;
        }
        return true;
    }

    // The same by key code, for a program that follows the keymap itself.
    bool grabKeycode(xcb_keycode_t code, std::uint16_t mods)
    {
        auto cookie
            = xcb_grab_key_checked(m_connection, 0, m_root, mods, code, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        if (xcb_generic_error_t* error = xcb_request_check(m_connection, cookie)) {
            free(error);
            return false;
        }
        return true;
    }

    void ungrabKeycode(xcb_keycode_t code, std::uint16_t mods)
    {
        xcb_ungrab_key(m_connection, code, m_root, mods);
        sync();
    }

    void ungrab(xcb_keysym_t sym, std::uint16_t mods)
    {
        xcb_ungrab_key(m_connection, keycode(sym), m_root, mods);
        sync();
    }

    // Waits until the server has handled every request sent so far.
    void sync() { free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

    // Whether a key press of `sym` has arrived since the last call.
    bool receivedPress(xcb_keysym_t sym)
    {
        bool found = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            if ((event->response_type & ~0x80) == XCB_KEY_PRESS)
                found = found || reinterpret_cast<xcb_key_press_event_t*>(event)->detail == keycode(sym);
            free(event);
        }
        return found;
    }

    std::uint16_t pointerModifiers()
    {
        auto* reply = xcb_query_pointer_reply(m_connection, xcb_query_pointer(m_connection, m_root), nullptr);
        const std::uint16_t mask = reply ? reply->mask : 0;
        free(reply);
        return mask;
    }

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_key_symbols_t* m_symbols = nullptr;
    xcb_window_t m_root = 0;
};

class HotKeyIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X11 display";
        registrar = std::make_unique<LiveHotKeyRegistrar>();
        ASSERT_TRUE(registrar->isAvailable());
        ASSERT_TRUE(other.isConnected());
    }

    std::unique_ptr<LiveHotKeyRegistrar> registrar;
    OtherClient other;
};

TEST_F(HotKeyIntegrationTest, SuperDTriggersTheCommandDChord)
{
    int presses = 0;
    auto registration = registrar->registerChord(kD, kCommand, [&] { ++presses; });
    ASSERT_TRUE(registration.has_value());
    QSignalSpy spy(registrar.get(), &HotKeyRegistrar::chordPressed);

    ASSERT_TRUE(xdotool({"key", "super+d"}));
    ASSERT_TRUE(spy.wait(5000));
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(spy.first().at(0).value<std::uint32_t>(), kD);
    EXPECT_EQ(spy.first().at(1).value<std::uint32_t>(), kCommand);

    // Other modifiers make another chord.
    ASSERT_TRUE(xdotool({"key", "super+shift+d"}));
    ASSERT_TRUE(xdotool({"key", "super+d"}));
    ASSERT_TRUE(waitFor([&] { return presses == 2; }, "the second press"));
    EXPECT_EQ(spy.count(), 2);
}

TEST_F(HotKeyIntegrationTest, HoldingTheChordFiresOnce)
{
    int presses = 0;
    auto registration = registrar->registerChord(kD, kCommand, [&] { ++presses; });
    ASSERT_TRUE(registration.has_value());
    // Held past the keyboard's auto-repeat delay, then released modifier first, as people do.
    ASSERT_TRUE(xdotool({"keydown", "super+d", "sleep", "1.2", "keyup", "super", "keyup", "d"}));
    ASSERT_TRUE(waitFor([&] { return presses >= 1; }, "the first press"));
    QCoreApplication::processEvents();
    EXPECT_EQ(presses, 1);
    // And the next press counts again.
    ASSERT_TRUE(xdotool({"key", "super+d"}));
    ASSERT_TRUE(waitFor([&] { return presses == 2; }, "the second press"));
}

TEST_F(HotKeyIntegrationTest, AChordReleasedWhileHeldCountsAgainOnceRegisteredAnew)
{
    // What a pass-through does: the user still holds the chord when its grab is let go.
    int presses = 0;
    auto registration = registrar->registerChord(kD, kCommand, [&] { ++presses; });
    ASSERT_TRUE(registration.has_value());
    ASSERT_TRUE(xdotool({"keydown", "super+d"}));
    ASSERT_TRUE(waitFor([&] { return presses == 1; }, "one press"));
    registration->reset();
    ASSERT_TRUE(xdotool({"keyup", "d", "keyup", "super"}));

    auto again = registrar->registerChord(kD, kCommand, [&] { ++presses; });
    ASSERT_TRUE(again.has_value());
    ASSERT_TRUE(xdotool({"key", "super+d"}));
    ASSERT_TRUE(waitFor([&] { return presses == 2; }, "the second press"));
}

struct LockCase {
    const char* name;
    QStringList toggles; // lock keys switched on before the press and off again after it
};

class HotKeyLockTest : public HotKeyIntegrationTest, public ::testing::WithParamInterface<LockCase> { };

TEST_P(HotKeyLockTest, ChordsFireWhateverTheLockKeys)
{
    int panel = 0, magic = 0;
    auto first = registrar->registerChord(kD, kCommand, [&] { ++panel; });
    auto second = registrar->registerChord(kV, kCommand | kShift, [&] { ++magic; });
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(second.has_value());

    for (const QString& key : GetParam().toggles)
        ASSERT_TRUE(xdotool({"key", key}));
    const std::uint16_t locks = other.pointerModifiers() & (XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2);
    EXPECT_EQ(locks != 0, !GetParam().toggles.isEmpty());

    ASSERT_TRUE(xdotool({"key", "super+d"}));
    ASSERT_TRUE(xdotool({"key", "super+shift+v"}));
    ASSERT_TRUE(waitFor([&] { return panel == 1; }, "the panel chord"));
    ASSERT_TRUE(waitFor([&] { return magic == 1; }, "the magic-paste chord"));

    for (const QString& key : GetParam().toggles)
        ASSERT_TRUE(xdotool({"key", key}));
    EXPECT_EQ(other.pointerModifiers() & (XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2), 0);
}

INSTANTIATE_TEST_SUITE_P(Locks, HotKeyLockTest,
    ::testing::Values(LockCase{"none", {}}, LockCase{"numLock", {"Num_Lock"}}, LockCase{"capsLock", {"Caps_Lock"}},
        LockCase{"both", {"Num_Lock", "Caps_Lock"}}),
    [](const ::testing::TestParamInfo<LockCase>& info) { return std::string(info.param.name); });

TEST_F(HotKeyIntegrationTest, AChordHeldByAnotherClientIsReportedNotRegistered)
{
    ASSERT_TRUE(other.grab(XK_d, XCB_MOD_MASK_4));
    auto taken = registrar->registerChord(kD, kCommand, [] {});
    ASSERT_FALSE(taken.has_value());
    EXPECT_EQ(taken.error(), HotKeyError::alreadyTaken);

    // Nothing of ours was left behind: once the other client lets go, every lock variant is free.
    other.ungrab(XK_d, XCB_MOD_MASK_4);
    auto registration = registrar->registerChord(kD, kCommand, [] {});
    EXPECT_TRUE(registration.has_value());
}

TEST_F(HotKeyIntegrationTest, ReleasingTheLastRegistrationOfAChordUngrabsIt)
{
    int first = 0, second = 0;
    auto a = registrar->registerChord(kD, kCommand, [&] { ++first; });
    auto b = registrar->registerChord(kD, kCommand, [&] { ++second; });
    ASSERT_TRUE(a.has_value());
    ASSERT_TRUE(b.has_value());

    ASSERT_TRUE(xdotool({"key", "super+d"}));
    ASSERT_TRUE(waitFor([&] { return second == 1; }, "the chord at the second registrar"));
    EXPECT_EQ(first, 1);

    a->reset(); // the chord stays grabbed for the other registration
    EXPECT_FALSE(other.grab(XK_d, XCB_MOD_MASK_4));
    ASSERT_TRUE(xdotool({"key", "super+d"}));
    ASSERT_TRUE(waitFor([&] { return second == 2; }, "the chord at the second registrar again"));
    EXPECT_EQ(first, 1);

    b->reset();
    // The ungrab travels on our connection, the probe on another: wait for the server to catch up.
    EXPECT_TRUE(waitFor([&] { return other.grab(XK_d, XCB_MOD_MASK_4); }, "the chord free for another client"));
    EXPECT_TRUE(other.grab(XK_d, XCB_MOD_MASK_4 | XCB_MOD_MASK_2));
}

TEST_F(HotKeyIntegrationTest, RegistrationsOutlivingTheRegistrarAreHarmless)
{
    auto registration = registrar->registerChord(kD, kCommand, [] {});
    ASSERT_TRUE(registration.has_value());
    registrar.reset(); // ungrabs everything it held
    EXPECT_TRUE(waitFor([&] { return other.grab(XK_d, XCB_MOD_MASK_4); }, "the chord free for another client"));
    registration->reset();
}

TEST_F(HotKeyIntegrationTest, ChordsFollowTheirKeyToANewLayout)
{
    GLOAMER_NEEDS_PROGRAMS("setxkbmap");
    constexpr std::uint32_t kA = 0;
    int presses = 0;
    auto registration = registrar->registerChord(kA, kCommand, [&] { ++presses; });
    ASSERT_TRUE(registration.has_value());
    const xcb_keycode_t usKey = other.keycode(XK_a);

    // On the French layout the A key sits where Q is on the US one.
    ASSERT_TRUE(runTool(QStringLiteral("setxkbmap"), {"fr"}));
    struct Restore {
        ~Restore() { runTool(QStringLiteral("setxkbmap"), {"us"}); }
    } restore;
    OtherClient fresh; // reads the new keymap
    ASSERT_NE(fresh.keycode(XK_a), usKey);

    // The keymap change reaches the registrar as an event of its own: press until it has caught up.
    ASSERT_TRUE(waitFor(
        [&] {
            xdotool({"key", "super+a"});
            return bool(waitFor([&] { return presses > 0; }, "a press", 300));
        },
        "the chord grabbed again at its new key", 8000));
}

// The X server tells every client of a new keyboard when another device (a second keyboard, XTest)
// types its first key, so the notification arrives just as the chord that key begins is pressed. A
// chord the new keymap leaves in place must stay grabbed all along: a moment without the grab lets its
// press through to the focused application. Another client tries for the chord all the while.
TEST_F(HotKeyIntegrationTest, AKeymapNotificationThatMovesNothingNeverLetsGoOfAChord)
{
    GLOAMER_NEEDS_PROGRAMS("setxkbmap");
    int presses = 0;
    QSignalSpy lost(registrar.get(), &HotKeyRegistrar::chordTakenElsewhere);
    auto registration = registrar->registerChord(kD, kCommand, [&] { ++presses; });
    ASSERT_TRUE(registration.has_value());

    std::atomic<bool> stop = false;
    std::atomic<bool> caught = false;
    std::thread contender([&] {
        OtherClient client;
        while (!stop && !caught)
            caught = client.grab(XK_d, XCB_MOD_MASK_4);
        while (!stop) // holding it, so the registrar cannot take it back
            std::this_thread::yield();
    });
    struct Join {
        std::atomic<bool>& stop;
        std::thread& thread;
        ~Join()
        {
            stop = true;
            thread.join();
        }
    } join{stop, contender};

    for (int i = 1; i <= 5; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(runTool(QStringLiteral("setxkbmap"), {"us"})); // the same keymap, loaded again
        // The press comes after the notification on the registrar's connection: once it is counted,
        // the registrar has handled the notification.
        ASSERT_TRUE(xdotool({"key", "super+d"}));
        ASSERT_TRUE(waitFor([&] { return presses == i || caught; }, "the press")) << "the chord was lost";
        ASSERT_FALSE(caught) << "the registrar let go of the chord";
    }
    EXPECT_EQ(lost.count(), 0);
}

// Desktops apply layouts with setxkbmap at login and on every switch. Each of the program's chords
// (panel, magic paste, Fill All) follows its letter there and back, every time, and none is reported
// held by another program: nothing else holds them. A window manager binds Super+E (the file manager,
// in Openbox's, Xfce's and others' defaults) and follows the keymap too, a moment later: Dvorak puts E
// where D was, so switching back finds its binding still on the D key for that moment.
TEST_F(HotKeyIntegrationTest, ChordsSurviveSwitchingToDvorakAndBackAgainAndAgain)
{
    GLOAMER_NEEDS_PROGRAMS("setxkbmap");
    QSignalSpy lost(registrar.get(), &HotKeyRegistrar::chordTakenElsewhere);
    int panel = 0, magic = 0, fillAll = 0;
    auto first = registrar->registerChord(kD, kCommand, [&] { ++panel; });
    auto second = registrar->registerChord(kV, kCommand | kShift, [&] { ++magic; });
    auto third = registrar->registerChord(kD, kCommand | kShift, [&] { ++fillAll; });
    ASSERT_TRUE(first.has_value());
    ASSERT_TRUE(second.has_value());
    ASSERT_TRUE(third.has_value());
    struct Restore {
        ~Restore() { runTool(QStringLiteral("setxkbmap"), {"us"}); }
    } restore;
    OtherClient windowManager;
    xcb_keycode_t fileManagerKey = windowManager.keycode(XK_e);
    ASSERT_TRUE(windowManager.grabKeycode(fileManagerKey, XCB_MOD_MASK_4));

    // Presses (xdotool finds each letter's key in the keymap in force) until the registrar has caught
    // up with the switch; a chord lost to the switch never fires again.
    const auto fires = [&](const char* keys, int& count) {
        const int before = count;
        return bool(waitFor(
            [&] {
                xdotool({"key", keys});
                return bool(waitFor([&] { return count > before; }, "a press", 300));
            },
            keys, 8000));
    };
    for (const char* back : {"us", "de", "fr", "us", "us", "de"}) {
        for (const char* layout : {"dvorak", back}) {
            SCOPED_TRACE(layout);
            ASSERT_TRUE(runTool(QStringLiteral("setxkbmap"), {layout}));
            // The window manager is slow to follow: its Super+E stays on the old key meanwhile.
            QTest::qWait(600);
            windowManager.ungrabKeycode(fileManagerKey, XCB_MOD_MASK_4);
            fileManagerKey = OtherClient().keycode(XK_e);
            ASSERT_TRUE(waitFor([&] { return windowManager.grabKeycode(fileManagerKey, XCB_MOD_MASK_4); },
                "the window manager's Super+E on its new key"));
            ASSERT_TRUE(fires("super+d", panel)) << "Super+D dead after switching to " << layout;
            ASSERT_TRUE(fires("super+shift+v", magic)) << "Super+Shift+V dead after switching to " << layout;
            ASSERT_TRUE(fires("super+shift+d", fillAll)) << "Super+Shift+D dead after switching to " << layout;
            ASSERT_EQ(lost.count(), 0) << "a chord reported held by another program";
        }
    }
}

// A chord whose new place another program keeps is reported taken once it is plainly kept, not at once.
TEST_F(HotKeyIntegrationTest, AChordKeptAtItsNewPlaceAfterASwitchIsReportedTaken)
{
    GLOAMER_NEEDS_PROGRAMS("setxkbmap");
    QSignalSpy lost(registrar.get(), &HotKeyRegistrar::chordTakenElsewhere);
    int presses = 0;
    auto registration = registrar->registerChord(kD, kCommand, [&] { ++presses; });
    ASSERT_TRUE(registration.has_value());
    struct Restore {
        ~Restore() { runTool(QStringLiteral("setxkbmap"), {"us"}); }
    } restore;
    // Super and the key where Dvorak puts D, held for good by another program.
    const xcb_keycode_t usD = OtherClient().keycode(XK_d);
    ASSERT_TRUE(runTool(QStringLiteral("setxkbmap"), {"dvorak"}));
    const xcb_keycode_t dvorakD = OtherClient().keycode(XK_d);
    ASSERT_NE(dvorakD, usD);
    ASSERT_TRUE(runTool(QStringLiteral("setxkbmap"), {"us"}));
    ASSERT_TRUE(waitFor([&] { return other.grabKeycode(dvorakD, XCB_MOD_MASK_4); }, "the other program's grab"));
    ASSERT_TRUE(runTool(QStringLiteral("setxkbmap"), {"dvorak"}));
    ASSERT_TRUE(lost.wait(15000)) << "never reported";
    EXPECT_EQ(lost.first().at(0).value<std::uint32_t>(), kD);
    EXPECT_EQ(lost.first().at(1).value<std::uint32_t>(), kCommand);
    EXPECT_EQ(lost.count(), 1);

    // Once it lets go, the next switch brings the chord back.
    other.ungrabKeycode(dvorakD, XCB_MOD_MASK_4);
    ASSERT_TRUE(runTool(QStringLiteral("setxkbmap"), {"dvorak"}));
    EXPECT_TRUE(waitFor(
        [&] {
            xdotool({"key", "super+d"});
            return bool(waitFor([&] { return presses > 0; }, "a press", 300));
        },
        "the chord back", 8000));
}

TEST_F(HotKeyIntegrationTest, WithoutALatinLayoutTheChordSitsOnTheKeyWhereAUsKeyboardHasItsLetter)
{
    GLOAMER_NEEDS_PROGRAMS("setxkbmap");
    int presses = 0;
    auto beforeSwitch = registrar->registerChord(kD, kCommand, [&] { ++presses; });
    ASSERT_TRUE(beforeSwitch.has_value());
    const xcb_keycode_t usD = other.keycode(XK_d);

    ASSERT_TRUE(runTool(QStringLiteral("setxkbmap"), {"ru"}));
    struct Restore {
        ~Restore() { runTool(QStringLiteral("setxkbmap"), {"us"}); }
    } restore;
    OtherClient fresh; // reads the new keymap
    ASSERT_EQ(fresh.keycode(XK_d), 0) << "the Russian layout alone has no Latin d";
    ASSERT_EQ(fresh.keycode(XK_Cyrillic_ve), usD) << "В is printed on the D key";

    // After the switch, Super and the key where D is printed (xdotool finds it by its symbol, В).
    ASSERT_TRUE(waitFor(
        [&] {
            xdotool({"key", "super+Cyrillic_ve"});
            return bool(waitFor([&] { return presses > 0; }, "a press", 300));
        },
        "the chord still on the D key after the switch", 8000));

    // And at a start with that keymap.
    beforeSwitch->reset();
    registrar = std::make_unique<LiveHotKeyRegistrar>();
    int afterStartPresses = 0;
    auto afterStart = registrar->registerChord(kD, kCommand, [&] { ++afterStartPresses; });
    ASSERT_TRUE(afterStart.has_value()) << describe(afterStart.error()).toStdString();
    ASSERT_TRUE(xdotool({"key", "super+Cyrillic_ve"}));
    EXPECT_TRUE(waitFor([&] { return afterStartPresses == 1; }, "the press after a start"));
}

// Under a keymap without Latin letters a paste lends "v" to a spare key code for a few seconds. The
// magic-paste chord must stay on the key where V is printed meanwhile: a user pastes, then presses it.
TEST_F(HotKeyIntegrationTest, WithoutALatinLayoutAPasteLeavesTheChordOnTheKeyWhereItsLetterIsPrinted)
{
    GLOAMER_NEEDS_PROGRAMS("setxkbmap");
    ASSERT_TRUE(runTool(QStringLiteral("setxkbmap"), {"ru"}));
    struct Restore {
        ~Restore() { runTool(QStringLiteral("setxkbmap"), {"us"}); }
    } restore;
    registrar = std::make_unique<LiveHotKeyRegistrar>();
    int presses = 0;
    auto chord = registrar->registerChord(kV, kCommand | kShift, [&] { ++presses; });
    ASSERT_TRUE(chord.has_value()) << describe(chord.error()).toStdString();

    LiveKeySender sender;
    ASSERT_EQ(sender.send(SyntheticChord::paste()), KeySendResult::Sent);
    ASSERT_NE(OtherClient().keycode(XK_v), 0) << "the paste lent v to no key code";

    // Each press within the seconds the key code stays lent; the registrar hears of the lending at
    // once, so a chord that followed it misses from the second press on.
    for (int i = 1; i <= 4; ++i) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(xdotool({"key", "super+shift+Cyrillic_em"}));
        ASSERT_TRUE(waitFor([&] { return presses == i; }, "the press", 1000)) << "the chord left the V key";
    }
}

TEST_F(HotKeyIntegrationTest, KeysOutsideTheTableAreUnmapped)
{
    auto result = registrar->registerChord(200, kCommand, [] {});
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), HotKeyError::unmappedKey);
    EXPECT_FALSE(registrar->sendChord(200, kCommand));
}

TEST_F(HotKeyIntegrationTest, SendChordTypesTheChordForWhoeverHoldsIt)
{
    // The other client stands for the frontmost application that should receive a passed-through chord.
    ASSERT_TRUE(other.grab(XK_v, XCB_MOD_MASK_4 | XCB_MOD_MASK_SHIFT));
    other.receivedPress(XK_v);
    ASSERT_TRUE(registrar->sendChord(kV, kCommand | kShift));
    ASSERT_TRUE(waitFor([&] { return other.receivedPress(XK_v); }, "the chord at the other client"));
    // Every modifier went up again.
    ASSERT_TRUE(waitFor([&] { return (other.pointerModifiers() & (XCB_MOD_MASK_4 | XCB_MOD_MASK_SHIFT)) == 0; },
        "every modifier released"));
}

// A display of two X screens (:N.0 and :N.1), the program on the first: a key goes to the screen of the
// window that has the keyboard, so the chord must be caught on each, and never type its letter into
// the program in front on the second.
TEST(HotKeyOnSeveralScreens, SuperDFiresOnEveryScreenAndTypesNothingThere)
{
    GLOAMER_NEEDS_PROGRAMS("Xvfb", "xdotool");
    test::ScratchDisplay display;
    ASSERT_TRUE(display.start({"-screen", "0", "1024x768x24", "-screen", "1", "1024x768x24"}));
    const QProcessEnvironment environment = display.environment(QProcessEnvironment::systemEnvironment());
    test::ClientProcess probe;
    probe.process.setProcessEnvironment(environment);
    ASSERT_TRUE(probe.start(QCoreApplication::applicationDirPath() + QStringLiteral("/hot_key_probe"), {}));
    ASSERT_TRUE(probe.waitForLine(QStringLiteral("ready"), 15000));

    test::ClientProcess target;
    QProcessEnvironment onSecond = environment;
    onSecond.insert(QStringLiteral("DISPLAY"), display.name + QStringLiteral(".1"));
    target.process.setProcessEnvironment(onSecond);
    ASSERT_TRUE(target.start(test::HarnessPaths::client(), {QStringLiteral("paste-target")}));
    ASSERT_TRUE(target.waitForLine(QStringLiteral("ready"), 15000));
    // The first screen's window manager still names the window last used there as its active one.
    xcb_connection_t* connection = xcb_connect(display.name.toLocal8Bit().constData(), nullptr);
    ASSERT_FALSE(xcb_connection_has_error(connection));
    const xcb_screen_t* first = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
    const xcb_window_t lastUsedThere = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, lastUsedThere, first->root, 0, 0, 200, 100, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, first->root_visual, 0, nullptr);
    xcb_map_window(connection, lastUsedThere);
    const xcb_intern_atom_cookie_t asked = xcb_intern_atom(connection, 0, 18, "_NET_ACTIVE_WINDOW");
    xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(connection, asked, nullptr);
    ASSERT_NE(atom, nullptr);
    const xcb_atom_t activeAtom = atom->atom;
    free(atom);
    xcb_change_property(
        connection, XCB_PROP_MODE_REPLACE, first->root, activeAtom, XCB_ATOM_WINDOW, 32, 1, &lastUsedThere);
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));

    // The program there has the keyboard: each press goes up from its window to that screen's root,
    // and a paste from the panel goes back to that window, not to the first screen's.
    const QString focused = display.xdotool({"getwindowfocus"});
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        display.xdotool({"key", "super+d"});
        EXPECT_TRUE(waitFor(
            [&] {
                probe.readLines();
                return probe.lines.count(QStringLiteral("chord")) >= i;
            },
            "the chord's press on the second screen"));
        EXPECT_TRUE(
            waitFor([&] { return probe.lines.filter(QRegularExpression(QStringLiteral("^remembered "))).size() >= i; },
                "the window a paste would go back to"));
        const QStringList remembered = probe.lines.filter(QRegularExpression(QStringLiteral("^remembered ")));
        ASSERT_EQ(remembered.size(), i);
        EXPECT_EQ(remembered.last().toStdString(), "remembered " + focused.toStdString())
            << "the first screen's window is " << lastUsedThere;
    }

    // A window manager on the second screen frames the window and names it, not its frame, as active
    // there: the paste goes back to the program's window, as on the first screen.
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection));
    xcb_screen_next(&screens);
    const xcb_screen_t* second = screens.data;
    ASSERT_NE(second, nullptr);
    const xcb_window_t frame = xcb_generate_id(connection);
    xcb_create_window(connection, XCB_COPY_FROM_PARENT, frame, second->root, 0, 0, 800, 600, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, second->root_visual, 0, nullptr);
    xcb_map_window(connection, frame);
    const auto window = xcb_window_t(focused.toULong());
    xcb_reparent_window(connection, window, frame, 0, 20);
    xcb_map_window(connection, window);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, second->root, activeAtom, XCB_ATOM_WINDOW, 32, 1, &window);
    free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    ASSERT_TRUE(waitFor(
        [&] {
            xcb_set_input_focus(connection, XCB_INPUT_FOCUS_PARENT, window, XCB_CURRENT_TIME);
            xcb_flush(connection);
            return display.xdotool({"getwindowfocus"}) == focused;
        },
        "the framed window holding the keyboard"));
    display.xdotool({"key", "super+d"});
    ASSERT_TRUE(waitFor(
        [&] {
            probe.readLines();
            return probe.lines.filter(QRegularExpression(QStringLiteral("^remembered "))).size() >= 4;
        },
        "the window a paste would go back to, framed"));
    EXPECT_EQ(probe.lines.filter(QRegularExpression(QStringLiteral("^remembered "))).last().toStdString(),
        "remembered " + focused.toStdString())
        << "the frame is " << frame;
    xcb_disconnect(connection);

    target.process.write("sync\n");
    ASSERT_TRUE(target.waitForLine(QStringLiteral("synced")));
    target.readLines();
    EXPECT_EQ(target.lines.filter(QRegularExpression(QStringLiteral("^(key:.*D|text:.+)$"))), QStringList())
        << "the chord typed into the program on the second screen";
}

using test::WindowManagerCase;
using test::WindowManagerProcess;

// Under the window managers people run, with another program in front and the pointer resting on it:
// mutter and IceWM keep the bare Super key for themselves and replay the next key to the window in front.
class HotKeyUnderWindowManagerTest : public ::testing::TestWithParam<WindowManagerCase> {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X11 display";
        const QString program = WindowManagerProcess::program(GetParam().kind);
        GLOAMER_NEEDS_PROGRAMS(program);
        ASSERT_TRUE(home.isValid());
        releaseHeldKeys();
        ASSERT_TRUE(windowManager.start(GetParam().kind, home.path()))
            << program.toStdString() << " never managed the display";
        ASSERT_TRUE(target.start(test::HarnessPaths::client(), {QStringLiteral("paste-target")}));
        ASSERT_TRUE(target.waitForLine(QStringLiteral("ready"), 15000));
        const QStringList windows = test::visibleWindows(target.process.processId());
        ASSERT_FALSE(windows.isEmpty());
        ASSERT_TRUE(xdotool({"mousemove", "--window", windows.front(), "30", "20"}));
        registrar = std::make_unique<LiveHotKeyRegistrar>();
        ASSERT_TRUE(registrar->isAvailable());
    }

    void TearDown() override
    {
        registrar.reset();
        target.stop();
        windowManager.stop();
    }

    // The key presses that reached the program in front, once it has handled everything sent before.
    QStringList keysInFront()
    {
        target.process.write("sync\n");
        EXPECT_TRUE(target.waitForLine(QStringLiteral("synced")));
        target.readLines();
        QStringList keys = target.lines.filter(QRegularExpression(QStringLiteral("^(key|text):")));
        // Super alone may pass to it under a window manager that leaves the key alone.
        keys.removeIf(
            [](const QString& line) { return !line.startsWith(QStringLiteral("text:")) && !line.endsWith(u'D'); });
        return keys;
    }

    QTemporaryDir home;
    WindowManagerProcess windowManager;
    test::ClientProcess target;
    std::unique_ptr<LiveHotKeyRegistrar> registrar;
};

TEST_P(HotKeyUnderWindowManagerTest, EveryPressOfSuperDFiresAndNoneTypesIntoTheProgramInFront)
{
    int presses = 0;
    auto registration = registrar->registerChord(kD, kCommand, [&] { ++presses; });
    ASSERT_TRUE(registration.has_value()) << describe(registration.error()).toStdString();
    for (int i = 1; i <= 6; ++i) {
        SCOPED_TRACE(i);
        // As a person presses it: Super first, then D, held a moment, let go in turn.
        holdChord({XK_Super_L, XK_d}, 120).join();
        ASSERT_TRUE(waitFor([&] { return presses >= i; }, "the chord's press"));
    }
    EXPECT_EQ(presses, 6);
    EXPECT_EQ(keysInFront(), QStringList()) << "the chord reached the program in front";
}

INSTANTIATE_TEST_SUITE_P(WindowManagers, HotKeyUnderWindowManagerTest,
    ::testing::Values(WindowManagerCase{"openbox", WindowManagerProcess::Kind::openbox},
        WindowManagerCase{"xfwm4", WindowManagerProcess::Kind::xfwm4},
        WindowManagerCase{"mutter", WindowManagerProcess::Kind::mutter},
        WindowManagerCase{"icewm", WindowManagerProcess::Kind::icewm}),
    [](const ::testing::TestParamInfo<WindowManagerCase>& info) { return std::string(info.param.name); });

// Cinnamon (its window manager alone, and the whole shell) keeps Super+D (show the desktop) with an
// XInput 2 grab, which no core grab meets: a registration there would succeed and never fire. It is reported taken, as one held with a
// core grab is, while the chords Cinnamon leaves alone still work.
class HotKeyUnderCinnamonTest : public HotKeyUnderWindowManagerTest {
protected:
    static bool showingDesktop()
    {
        QProcess xprop;
        xprop.start(QStringLiteral("xprop"), {"-root", "_NET_SHOWING_DESKTOP"});
        xprop.waitForFinished(5000);
        return xprop.readAllStandardOutput().trimmed().endsWith("= 1");
    }
};

TEST_P(HotKeyUnderCinnamonTest, SuperDIsReportedTakenAndTheOtherChordsFire)
{
    // Pressed while the program is in front: once the desktop is shown no window has the keyboard.
    int presses = 0;
    auto registration = registrar->registerChord(kV, kCommand | kShift, [&] { ++presses; });
    ASSERT_TRUE(registration.has_value()) << describe(registration.error()).toStdString();
    holdChord({XK_Super_L, XK_Shift_L, XK_v}, 120).join();
    EXPECT_TRUE(waitFor([&] { return presses == 1; }, "the free chord's press"));

    auto taken = registrar->registerChord(kD, kCommand, [] {});
    ASSERT_FALSE(taken.has_value()) << "Super+D registered though Cinnamon keeps it";
    EXPECT_EQ(taken.error(), HotKeyError::alreadyTaken);
    // Cinnamon really has it: the press shows the desktop.
    holdChord({XK_Super_L, XK_d}, 120).join();
    EXPECT_TRUE(waitFor(showingDesktop, "the desktop shown by the window manager"));
}

INSTANTIATE_TEST_SUITE_P(Cinnamon, HotKeyUnderCinnamonTest,
    ::testing::Values(WindowManagerCase{"muffin", WindowManagerProcess::Kind::muffin},
        WindowManagerCase{"cinnamon", WindowManagerProcess::Kind::cinnamon}),
    [](const ::testing::TestParamInfo<WindowManagerCase>& info) { return std::string(info.param.name); });

struct KeysymCase {
    std::uint32_t carbon;
    std::uint32_t keysym;
};

TEST(CarbonKeysTest, AnsiCodesMapToTheirKeysyms)
{
    const KeysymCase cases[] = {
        {0, XK_a},
        {2, XK_d},
        {9, XK_v},
        {18, XK_1},
        {29, XK_0},
        {24, XK_equal},
        {27, XK_minus},
        {30, XK_bracketright},
        {33, XK_bracketleft},
        {39, XK_apostrophe},
        {42, XK_backslash},
        {43, XK_comma},
        {47, XK_period},
        {50, XK_grave},
        {36, XK_Return},
        {48, XK_Tab},
        {49, XK_space},
        {51, XK_BackSpace},
        {117, XK_Delete},
        {53, XK_Escape},
        {123, XK_Left},
        {124, XK_Right},
        {125, XK_Down},
        {126, XK_Up},
        {115, XK_Home},
        {119, XK_End},
        {116, XK_Page_Up},
        {121, XK_Page_Down},
        {122, XK_F1},
        {120, XK_F2},
        {99, XK_F3},
        {111, XK_F12},
    };
    for (const KeysymCase& c : cases)
        EXPECT_EQ(CarbonKeys::keysym(c.carbon), c.keysym) << "carbon code " << c.carbon;
    EXPECT_FALSE(CarbonKeys::keysym(10).has_value()); // the ISO section key has no ANSI name
    EXPECT_FALSE(CarbonKeys::keysym(200).has_value());
}

} // namespace
