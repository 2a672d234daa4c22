#include "panel/ClipboardPanel.h"
#include "settings/SettingsPanel.h"
#include "platform/linux/LiveAccessoryMode.h"
#include "platform/linux/LiveScreens.h"
#include "platform/linux/LiveWindowPresenter.h"

#include <QApplication>
#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <gtest/gtest.h>

#include "support/TestSupport.h"

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

using namespace gloamer;
using gloamer::test::waitFor;

namespace {

using namespace std::chrono_literals;

bool xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

// The _NET_WM_STATE atoms of a window, by name.
QStringList netWmState(QWidget& window)
{
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11->connection();
    auto atom = [c](const char* name) {
        auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        free(r);
        return a;
    };
    QStringList names;
    auto* reply = xcb_get_property_reply(
        c, xcb_get_property(c, 0, xcb_window_t(window.winId()), atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 64), nullptr);
    if (!reply)
        return names;
    auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
    for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i) {
        auto* n = xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atoms[i]), nullptr);
        if (n) {
            names << QString::fromLatin1(xcb_get_atom_name_name(n), xcb_get_atom_name_name_length(n));
            free(n);
        }
    }
    free(reply);
    return names;
}

// Requests and answers on a connection of the test's own, as another X client (a window manager) makes them.
struct OtherClient {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ~OtherClient() { xcb_disconnect(c); }

    void sync() const { std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr)); }
    xcb_window_t focus() const
    {
        xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
        const xcb_window_t window = reply ? reply->focus : xcb_window_t(XCB_NONE);
        std::free(reply);
        return window;
    }
    xcb_atom_t atom(const char* name) const
    {
        auto* r = xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t a = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return a;
    }
    // The server's time now, as it stamps a property change on a window of this client's.
    xcb_timestamp_t serverTime() const
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        const xcb_window_t window = xcb_generate_id(c);
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
            XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        xcb_change_property(c, XCB_PROP_MODE_APPEND, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
        xcb_flush(c);
        xcb_timestamp_t time = 0;
        while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
            if ((event->response_type & ~0x80) == XCB_PROPERTY_NOTIFY)
                time = reinterpret_cast<xcb_property_notify_event_t*>(event)->time;
            std::free(event);
            if (time)
                break;
        }
        xcb_destroy_window(c, window);
        xcb_flush(c);
        return time;
    }
};

class WindowIntegrationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs an X11 display";
        screens = std::make_unique<LiveScreens>();
        presenter = std::make_unique<LiveWindowPresenter>(*screens);
        field = new QLineEdit;
        panel.setContent(field);
    }

    QRectF panelFrame() const
    {
        const QRectF screen = screens->screens().front().frame;
        return QRectF(screen.x() + 12, screen.y() + 8, screen.width() - 24, 318);
    }

    std::unique_ptr<LiveScreens> screens;
    std::unique_ptr<LiveWindowPresenter> presenter;
    ClipboardPanel panel;
    QLineEdit* field = nullptr;
};

TEST_F(WindowIntegrationTest, ScreensReportTheDisplayWithABottomLeftOrigin)
{
    const auto all = screens->screens();
    ASSERT_FALSE(all.empty());
    const QRect qt = QGuiApplication::primaryScreen()->geometry();
    EXPECT_EQ(all.front().frame, QRectF(0, 0, qt.width(), qt.height()));
    ASSERT_TRUE(screens->mainScreen().has_value());
    // The strip along the bottom lands at the bottom of Qt's screen.
    EXPECT_EQ(screens->toQt(panelFrame()).bottom(), qt.bottom() - 8);
}

TEST_F(WindowIntegrationTest, ShownPanelSlidesUpTakesKeyboardFocusAndHides)
{
    const QRectF target = panelFrame();
    presenter->setFrame(panel, target.translated(0, -24), 0.0);
    presenter->showActivated(panel);
    bool shown = false;
    presenter->animateSlide(panel, target, 1.0, 160ms, AnimationCurve::easeOut, [&] { shown = true; });

    ASSERT_TRUE(waitFor([&] { return shown; }, "the slide in to end"));
    EXPECT_EQ(presenter->frame(panel), target);
    EXPECT_EQ(panel.geometry(), screens->toQt(target));
    EXPECT_TRUE(presenter->isVisible(panel));
    ASSERT_TRUE(waitFor([&] { return panel.isActiveWindow(); }, "the panel takes keyboard focus"));

    // Keys typed now reach the panel's field, as they must on X11 where the panel is the active window.
    ASSERT_TRUE(xdotool({"type", "--delay", "20", "abc"}));
    ASSERT_TRUE(waitFor([&] { return field->text() == QStringLiteral("abc"); }, "the typed keys in the panel's field"));

    bool hidden = false;
    presenter->animateSlide(panel, target.translated(0, -12), 0.0, 120ms, AnimationCurve::easeIn, [&] {
        hidden = true;
        presenter->hide(panel);
    });
    EXPECT_TRUE(presenter->isVisible(panel)); // a fade to 0 leaves the window ordered in
    ASSERT_TRUE(waitFor([&] { return hidden; }, "the slide out to end"));
    EXPECT_FALSE(presenter->isVisible(panel));
}

TEST_F(WindowIntegrationTest, ANewSlideEndsTheOneInFlight)
{
    const QRectF target = panelFrame();
    presenter->setFrame(panel, target, 1.0);
    presenter->showWithoutFocus(panel);
    int hideCompletions = 0, showCompletions = 0;
    presenter->animateSlide(
        panel, target.translated(0, -12), 0.0, 5000ms, AnimationCurve::easeIn, [&] { ++hideCompletions; });
    presenter->animateSlide(panel, target, 1.0, 50ms, AnimationCurve::easeOut, [&] { ++showCompletions; });
    EXPECT_EQ(hideCompletions, 1); // replaced at once, not left hanging
    ASSERT_TRUE(waitFor([&] { return showCompletions == 1; }, "the new slide to end"));
    EXPECT_EQ(presenter->frame(panel), target);
    EXPECT_EQ(hideCompletions, 1);
}

TEST_F(WindowIntegrationTest, AnInstantSlideStillCompletesLater)
{
    const QRectF target = panelFrame();
    presenter->showWithoutFocus(panel);
    bool done = false;
    presenter->animateSlide(panel, target, 0.5, 0ms, AnimationCurve::linear, [&] { done = true; });
    EXPECT_FALSE(done);
    EXPECT_EQ(presenter->frame(panel), target);
    EXPECT_NEAR(panel.windowOpacity(), 0.5, 0.01); // X keeps opacity in 1/255 steps
    ASSERT_TRUE(waitFor([&] { return done; }, "the instant slide to complete"));
}

TEST_F(WindowIntegrationTest, AccessoryModeKeepsEveryShowingOutOfTheTaskbar)
{
    LiveAccessoryMode accessory;
    SettingsPanel settings;
    settings.setGeometry(100, 100, 760, 600);
    settings.show();
    ASSERT_TRUE(waitFor([&] { return settings.isVisible(); }, "the settings panel shown"));
    accessory.enter();
    EXPECT_TRUE(accessory.isAccessory());
    EXPECT_FALSE(QApplication::quitOnLastWindowClosed());

    for (int round = 0; round < 2; ++round) {
        presenter->setFrame(panel, panelFrame(), 1.0);
        presenter->showActivated(panel);
        ASSERT_TRUE(waitFor([&] { return panel.isVisible(); }, "the panel shown"));
        const QStringList state = netWmState(panel);
        EXPECT_TRUE(state.contains("_NET_WM_STATE_SKIP_TASKBAR")) << state.join(' ').toStdString();
        EXPECT_TRUE(state.contains("_NET_WM_STATE_SKIP_PAGER"));
        EXPECT_TRUE(state.contains("_NET_WM_STATE_ABOVE")); // Qt's own state survives
        EXPECT_TRUE(state.contains("_NET_WM_STATE_STICKY")); // asked anew at every showing
        presenter->hide(panel);
    }
    QApplication::setQuitOnLastWindowClosed(true);
}

TEST_F(WindowIntegrationTest, SettingsPanelMovesWhenItsBackgroundIsDragged)
{
    SettingsPanel settings;
    settings.setGeometry(100, 100, 400, 300);
    presenter->showActivated(settings);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&settings));

    ASSERT_TRUE(xdotool({"mousemove", "--sync", "200", "200", "mousedown", "1"}));
    ASSERT_TRUE(xdotool({"mousemove", "--sync", "250", "230"}));
    ASSERT_TRUE(xdotool({"mousemove", "--sync", "300", "260", "mouseup", "1"}));
    ASSERT_TRUE(waitFor([&] { return settings.geometry().topLeft() == QPoint(200, 160); }, "the panel dragged"))
        << "now at " << settings.geometry().x() << "," << settings.geometry().y();
}

// The program asks for the keyboard for a popover it showed while the keyboard was with the window the
// popover opened from, and hears of the showing only once the server's clock has moved on, as on a loaded
// machine. Meanwhile either the person clicks another window, which a window manager carries out only
// after the program's request; or the person clicks another window and then opens the popover again,
// which makes the click older than the popover's new showing; or the window manager, late with a request
// of the program's own, gives the opener the keyboard.
TEST_F(WindowIntegrationTest, APopoverTakesTheKeyboardUnlessAClickMadeOnceItShowedGaveItAway)
{
    enum class Meanwhile {
        personClicksAnotherWindow,
        personClicksAndOpensItAgain,
        windowManagerGivesTheOpenerTheKeyboard
    };
    for (const Meanwhile meanwhile : {Meanwhile::personClicksAnotherWindow, Meanwhile::personClicksAndOpensItAgain,
             Meanwhile::windowManagerGivesTheOpenerTheKeyboard}) {
        const bool click = meanwhile != Meanwhile::windowManagerGivesTheOpenerTheKeyboard;
        const bool reopened = meanwhile == Meanwhile::personClicksAndOpensItAgain;
        SCOPED_TRACE(reopened ? "a click on another window, then the popover opened again"
                : click       ? "a click on another window"
                              : "the window manager giving the opener the keyboard");
        const OtherClient wm;
        ASSERT_FALSE(xcb_connection_has_error(wm.c));
        QWidget opener;
        opener.setAttribute(Qt::WA_ShowWithoutActivating);
        opener.setGeometry(40, 40, 300, 200);
        opener.show();
        QWidget other;
        other.setAttribute(Qt::WA_ShowWithoutActivating);
        other.setGeometry(420, 40, 300, 200);
        other.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&opener));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
        // The person's last input to the opener is long past and the keyboard came to it since, so the
        // request as of that input is turned down and the program asks again.
        const xcb_window_t openerId = xcb_window_t(opener.winId());
        xcb_window_t userTimeHolder = openerId;
        if (auto* r = xcb_get_property_reply(wm.c,
                xcb_get_property(wm.c, 0, openerId, wm.atom("_NET_WM_USER_TIME_WINDOW"), XCB_ATOM_WINDOW, 0, 1),
                nullptr)) {
            if (r->format == 32 && xcb_get_property_value_length(r) >= 4)
                userTimeHolder = *static_cast<const xcb_window_t*>(xcb_get_property_value(r));
            std::free(r);
        }
        const uint32_t longAgo = 1;
        xcb_change_property(wm.c, XCB_PROP_MODE_REPLACE, userTimeHolder, wm.atom("_NET_WM_USER_TIME"),
            XCB_ATOM_CARDINAL, 32, 1, &longAgo);
        xcb_set_input_focus(wm.c, XCB_INPUT_FOCUS_PARENT, openerId, XCB_CURRENT_TIME);
        wm.sync();
        ASSERT_EQ(wm.focus(), openerId);

        QWidget popover(&opener, Qt::Tool | Qt::FramelessWindowHint);
        popover.setGeometry(60, 60, 120, 80);
        popover.show();
        presenter->giveKeyboardAsOfInput(popover, opener);
        // The program's requests have reached the server: the popover is on the screen.
        auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
        std::free(xcb_get_input_focus_reply(x11->connection(), xcb_get_input_focus(x11->connection()), nullptr));
        const xcb_timestamp_t shown = wm.serverTime();
        ASSERT_NE(shown, 0u);
        while (wm.serverTime() <= shown) { }
        if (reopened) {
            // Hidden and shown again before the program heard of the first showing: the first
            // showing's time is still on its way to the program.
            popover.hide();
            popover.show();
            presenter->giveKeyboardAsOfInput(popover, opener);
            std::free(xcb_get_input_focus_reply(x11->connection(), xcb_get_input_focus(x11->connection()), nullptr));
            const xcb_timestamp_t shownAgain = wm.serverTime();
            while (wm.serverTime() <= shownAgain) { }
        }
        if (!click) {
            xcb_set_input_focus(wm.c, XCB_INPUT_FOCUS_PARENT, openerId, XCB_CURRENT_TIME);
            wm.sync();
            const xcb_timestamp_t given = wm.serverTime();
            while (wm.serverTime() <= given) { }
        }

        ASSERT_TRUE(
            waitFor([&] { return wm.focus() == xcb_window_t(popover.winId()); }, "the popover taking the keyboard"));
        if (click) {
            // The click was made once the popover showed; its time is the one the window manager gives.
            xcb_set_input_focus(wm.c, XCB_INPUT_FOCUS_PARENT, xcb_window_t(other.winId()), shown);
            wm.sync();
            if (reopened)
                EXPECT_EQ(wm.focus(), xcb_window_t(popover.winId())) << "the popover opened after the click keeps it";
            else
                EXPECT_EQ(wm.focus(), xcb_window_t(other.winId()))
                    << "the window the person clicked holds the keyboard";
        }
    }
}

} // namespace
