#include "platform/linux/LiveGlobalKeyMonitor.h"

#include "support/TestSupport.h"

#include <QProcess>
#include <QSignalSpy>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <vector>

using namespace gloamer;
using gloamer::test::waitFor;

namespace {

bool setLayout(const QString& layouts)
{
    QProcess process;
    process.start(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), layouts});
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

// Synthetic key presses on a connection of their own, by key code, the way the user's keyboard sends
// them whatever the layout.
class Keyboard {
public:
    Keyboard() : m_display(XOpenDisplay(nullptr)) { }
    ~Keyboard()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    bool isOpen() const { return m_display != nullptr; }

    // The key code that carries the key sym in the current layout.
    unsigned code(KeySym sym) const { return XKeysymToKeycode(m_display, sym); }

    void chord(const std::vector<KeySym>& modifiers, unsigned key)
    {
        for (KeySym m : modifiers)
            XTestFakeKeyEvent(m_display, code(m), True, CurrentTime);
        XTestFakeKeyEvent(m_display, key, True, CurrentTime);
        XTestFakeKeyEvent(m_display, key, False, CurrentTime);
        for (auto m = modifiers.rbegin(); m != modifiers.rend(); ++m)
            XTestFakeKeyEvent(m_display, code(*m), False, CurrentTime);
        XSync(m_display, False);
    }

private:
    Display* m_display;
};

// Every other test expects the plain layout.
struct LayoutRestorer {
    ~LayoutRestorer() { setLayout(QStringLiteral("us")); }
};

struct Press {
    std::vector<KeySym> modifiers;
    std::optional<PasteKeyPress> heard;
};

} // namespace

TEST(GlobalKeyMonitor, HearsControlVWithItsModifiersInEveryLayout)
{
    LayoutRestorer restore;
    Keyboard keyboard;
    ASSERT_TRUE(keyboard.isOpen());
    ASSERT_TRUE(setLayout(QStringLiteral("us")));
    const unsigned v = keyboard.code(XK_v);
    const unsigned c = keyboard.code(XK_c);
    ASSERT_NE(v, 0u);

    LiveGlobalKeyMonitor monitor;
    ASSERT_TRUE(monitor.start());
    QSignalSpy presses(&monitor, &GlobalKeyMonitor::pastePressed);

    // Hebrew and Russian first groups: the V key is found through the Latin group.
    for (const QString& layouts : {QStringLiteral("us"), QStringLiteral("il,us"), QStringLiteral("ru,us")}) {
        ASSERT_TRUE(setLayout(layouts)) << layouts.toStdString();
        presses.clear();
        const Press table[] = {
            {{XK_Control_L}, PasteKeyPress{}},
            {{XK_Control_L, XK_Shift_L}, PasteKeyPress{true, false, false}},
            {{XK_Control_L, XK_Alt_L}, PasteKeyPress{false, true, false}},
            {{XK_Control_L, XK_Super_L}, PasteKeyPress{false, false, true}},
            {{}, std::nullopt},
            {{XK_Shift_L}, std::nullopt},
        };
        std::vector<PasteKeyPress> expected;
        for (const Press& press : table) {
            keyboard.chord(press.modifiers, v);
            if (press.heard)
                expected.push_back(*press.heard);
        }
        keyboard.chord({XK_Control_L}, c);
        // A last Control+V marks the end of the stream.
        keyboard.chord({XK_Control_L}, v);
        expected.push_back(PasteKeyPress{});
        ASSERT_TRUE(waitFor([&] { return presses.count() >= int(expected.size()); }, "every paste heard"))
            << layouts.toStdString() << ": " << presses.count();
        std::vector<PasteKeyPress> heard;
        for (const auto& arguments : presses)
            heard.push_back(arguments.first().value<PasteKeyPress>());
        EXPECT_EQ(heard, expected) << layouts.toStdString();
    }
    monitor.stop();
}
