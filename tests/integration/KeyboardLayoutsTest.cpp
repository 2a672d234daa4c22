#include "platform/HotKeyRegistrar.h"
#include "platform/linux/LiveKeyboardLayouts.h"

#include "support/NeededPrograms.h"
#include "support/TestSupport.h"

#include <QKeyEvent>
#include <QProcess>
#include <QStandardPaths>
#include <QWidget>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace gloamer;
using gloamer::test::waitFor;

namespace {

bool setLayout(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("setxkbmap"), arguments);
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

// The user's keyboard: key codes pressed on a connection of its own, which is opened after each
// layout change so that it reads the keymap in force.
class Keyboard {
public:
    Keyboard() : m_display(XOpenDisplay(nullptr)) { }
    ~Keyboard()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    Keyboard(const Keyboard&) = delete;
    Keyboard& operator=(const Keyboard&) = delete;

    bool isOpen() const { return m_display != nullptr; }
    // The key that carries the keysym in the first layout.
    unsigned code(KeySym sym) const { return XKeysymToKeycode(m_display, sym); }

    void press(unsigned key)
    {
        XTestFakeKeyEvent(m_display, key, True, CurrentTime);
        XTestFakeKeyEvent(m_display, key, False, CurrentTime);
        XSync(m_display, False);
    }
    void lockGroup(unsigned group)
    {
        XkbLockGroup(m_display, XkbUseCoreKbd, group);
        XSync(m_display, False);
    }

private:
    Display* m_display;
};

// Every other test expects the plain layout, in its first group.
struct LayoutRestorer {
    ~LayoutRestorer()
    {
        setLayout({QStringLiteral("us")});
        Keyboard().lockGroup(0);
    }
};

// A focused window that keeps the key code of each key press it gets.
class KeyCodeRecorder : public QWidget {
public:
    explicit KeyCodeRecorder(const KeyboardLayouts& layouts) : m_layouts(layouts) { }
    std::vector<std::optional<std::uint32_t>> codes;
    std::vector<QString> texts;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        codes.push_back(CarbonKeys::keyCodeOf(*event, &m_layouts));
        texts.push_back(event->text());
    }

private:
    const KeyboardLayouts& m_layouts;
};

class KeyboardLayoutsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GLOAMER_NEEDS_PROGRAMS("setxkbmap");
        ASSERT_TRUE(setLayout({QStringLiteral("us")}));
    }

    LayoutRestorer restore;
    LiveKeyboardLayouts layouts;
};

} // namespace

TEST_F(KeyboardLayoutsTest, FrenchKeysGetTheCodesOfTheirLabels)
{
    Keyboard us;
    ASSERT_TRUE(us.isOpen());
    const unsigned usW = us.code(XK_w);
    const unsigned usZ = us.code(XK_z);
    const unsigned usQ = us.code(XK_q);
    const unsigned usReturn = us.code(XK_Return);
    const unsigned usKeypadEnter = us.code(XK_KP_Enter);
    ASSERT_EQ(CarbonKeys::keyCodeOfX11(layouts, usW, 0), 13u);

    ASSERT_TRUE(setLayout({QStringLiteral("fr")}));
    // The keymap change reaches Qt's connection as an event: the layouts follow once it has been read.
    ASSERT_TRUE(waitFor([&] { return CarbonKeys::keyCodeOfX11(layouts, usW, 0) == 6u; }, "the French keymap read"));
    Keyboard fr;
    EXPECT_EQ(fr.code(XK_z), usW); // AZERTY indeed
    EXPECT_EQ(CarbonKeys::keyCodeOfX11(layouts, usZ, 0), 13u); // labelled W
    EXPECT_EQ(CarbonKeys::keyCodeOfX11(layouts, usQ, 0), 0u); // labelled A
    EXPECT_EQ(CarbonKeys::keyCodeOfX11(layouts, fr.code(XK_comma), 0), 43u);
    EXPECT_EQ(CarbonKeys::keyCodeOfX11(layouts, usReturn, 0), 36u);
    EXPECT_EQ(CarbonKeys::keyCodeOfX11(layouts, usKeypadEnter, 0), std::nullopt);
    EXPECT_EQ(CarbonKeys::keyCodeOfX11(layouts, fr.code(XK_ampersand), 0), std::nullopt);
}

TEST_F(KeyboardLayoutsTest, KeyEventsOfTheRussianLayoutFallBackToTheLatinOne)
{
    ASSERT_TRUE(setLayout({QStringLiteral("-layout"), QStringLiteral("us,ru")}));
    Keyboard keyboard;
    ASSERT_TRUE(keyboard.isOpen());
    const unsigned z = keyboard.code(XK_z);
    const unsigned slash = keyboard.code(XK_slash);
    const unsigned comma = keyboard.code(XK_comma);
    ASSERT_TRUE(waitFor([&] { return layouts.unshiftedKeysyms(z).size() == 2; }, "both layouts read"));

    KeyCodeRecorder window(layouts);
    window.resize(200, 100);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(waitFor([&] { return window.isActiveWindow(); }, "the window focused"));

    keyboard.press(z);
    keyboard.lockGroup(1);
    ASSERT_TRUE(waitFor([&] { return layouts.activeGroup() == 1; }, "the Russian layout active"));
    EXPECT_EQ(CarbonKeys::keyCodeOfRawX11(layouts, z), 6u);
    keyboard.press(z);
    keyboard.press(comma);
    keyboard.press(slash); // the Russian period
    ASSERT_TRUE(waitFor([&] { return window.codes.size() >= 4; }, "every press received"));

    // Real key events carry the group in their X state: the Russian letters are typed, their Latin keys
    // counted.
    EXPECT_EQ(window.texts[0], QStringLiteral("z"));
    EXPECT_EQ(window.texts[1], QStringLiteral("я"));
    const std::vector<std::optional<std::uint32_t>> expected = {6u, 6u, 43u, 47u};
    EXPECT_EQ(window.codes, expected);
}
