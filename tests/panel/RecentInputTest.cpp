#include "panel/RecentInput.h"
#include "panel/RecentInputMonitor.h"
#include "platform/sim/SimulatedScheduler.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QWidget>
#include <QtTest/QTest>

#include <gtest/gtest.h>

using namespace gloamer;
using namespace std::chrono_literals;
using Kind = RecentInput::Kind;

TEST(RecentInput, InsideOnlyForAKeyOrAnInsideLeftClickYoungerThanAThirdOfASecond)
{
    struct Case {
        const char* name;
        std::optional<RecentInput> input;
        Scheduler::Duration now;
        bool inside;
    };
    const Case cases[] = {
        {"nothing yet", std::nullopt, 1000ms, false},
        {"key press just now", RecentInput{Kind::keyPress, 1000ms, true}, 1000ms, true},
        {"key press 0.299 s ago", RecentInput{Kind::keyPress, 1000ms, true}, 1299ms, true},
        {"key press 0.3 s ago", RecentInput{Kind::keyPress, 1000ms, true}, 1300ms, false},
        {"click inside", RecentInput{Kind::leftButtonPress, 1000ms, true}, 1100ms, true},
        {"release inside", RecentInput{Kind::leftButtonRelease, 1000ms, true}, 1299ms, true},
        {"release inside 0.3 s ago", RecentInput{Kind::leftButtonRelease, 1000ms, true}, 1300ms, false},
        {"click outside", RecentInput{Kind::leftButtonPress, 1000ms, false}, 1000ms, false},
        {"right click inside", RecentInput{Kind::otherButton, 1000ms, true}, 1000ms, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(eventIsFromInsideApp(c.input, c.now), c.inside) << c.name;
}

namespace {

class RecentInputMonitorTest : public ::testing::Test {
protected:
    RecentInputMonitorTest()
    {
        window.setGeometry(100, 100, 300, 200);
        window.show();
    }

    // A press and release of the left button delivered to `receiver`, made at `global` on the screen.
    static void click(QWidget* receiver, QPoint global, Qt::MouseButton button = Qt::LeftButton)
    {
        const QPointF local = receiver->mapFromGlobal(QPointF(global));
        QMouseEvent press(QEvent::MouseButtonPress, local, QPointF(global), button, button, Qt::NoModifier);
        QApplication::sendEvent(receiver, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, local, QPointF(global), button, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(receiver, &release);
    }

    SimulatedScheduler scheduler;
    QWidget window;
    RecentInputMonitor monitor{scheduler};
};

} // namespace

TEST_F(RecentInputMonitorTest, KeepsTheLatestPressOnTheSchedulersClock)
{
    EXPECT_FALSE(monitor.latestIsFromInsideApp());
    QTest::keyClick(&window, Qt::Key_A);
    ASSERT_TRUE(monitor.latest().has_value());
    EXPECT_EQ(monitor.latest()->kind, Kind::keyPress);
    EXPECT_TRUE(monitor.latestIsFromInsideApp());
    scheduler.advance(299);
    EXPECT_TRUE(monitor.latestIsFromInsideApp());
    scheduler.advance(1);
    EXPECT_FALSE(monitor.latestIsFromInsideApp());

    click(&window, window.mapToGlobal(QPoint(10, 10)));
    EXPECT_EQ(monitor.latest()->kind, Kind::leftButtonRelease);
    EXPECT_TRUE(monitor.latestIsFromInsideApp());
    click(&window, window.mapToGlobal(QPoint(10, 10)), Qt::RightButton);
    EXPECT_FALSE(monitor.latestIsFromInsideApp());
}

TEST_F(RecentInputMonitorTest, AClickGoesByThePlaceItWasMadeWhileAMenuHoldsThePointer)
{
    QMenu menu;
    menu.addAction(QStringLiteral("Work"));
    menu.addAction(QStringLiteral("Private"));
    menu.popup(window.mapToGlobal(QPoint(20, 20)));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));

    struct Case {
        const char* name;
        QPoint global;
        bool inside;
    };
    const Case cases[] = {
        {"on the menu", menu.mapToGlobal(QPoint(5, 5)), true},
        {"on the window behind it", window.mapToGlobal(QPoint(290, 190)), true},
        {"elsewhere on the screen", QPoint(700, 550), false},
    };
    for (const Case& c : cases) {
        // The menu receives every click while it is open, wherever it was made.
        QPointF local = menu.mapFromGlobal(QPointF(c.global));
        QMouseEvent press(
            QEvent::MouseButtonPress, local, QPointF(c.global), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(&menu, &press);
        ASSERT_TRUE(monitor.latest().has_value()) << c.name;
        EXPECT_EQ(monitor.latest()->kind, Kind::leftButtonPress) << c.name;
        EXPECT_EQ(monitor.latestIsFromInsideApp(), c.inside) << c.name;
        if (!menu.isVisible())
            menu.popup(window.mapToGlobal(QPoint(20, 20)));
    }
}
