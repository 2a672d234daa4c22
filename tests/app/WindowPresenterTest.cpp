#include "platform/Screens.h"
#include "platform/sim/SimulatedScreens.h"
#include "platform/sim/SimulatedWindowPresenter.h"

#include <QWidget>
#include <gtest/gtest.h>

using namespace gloamer;

namespace {

using namespace std::chrono_literals;

class SimulatedWindowPresenterTest : public ::testing::Test {
protected:
    SimulatedScreens screens{{SimulatedScreens::screen(QStringLiteral("main"), QRectF(0, 0, 1512, 982))}};
    SimulatedWindowPresenter presenter{screens};
    QWidget panel;
    QWidget other;
};

TEST_F(SimulatedWindowPresenterTest, RecordsCallsInOrderWithoutWindowsOrTimings)
{
    presenter.activateApp();
    presenter.showActivated(panel);
    presenter.showWithoutFocus(other);
    presenter.animateSlide(panel, QRectF(12, 8, 1488, 318), 1.0, 160ms, AnimationCurve::easeOut);
    presenter.hide(panel);

    const std::vector<WindowCall> expected{WindowCall::activate(), WindowCall::shownActivated(),
        WindowCall::shownWithoutFocus(), WindowCall::slide(QRectF(12, 8, 1488, 318), 1.0), WindowCall::hidden()};
    EXPECT_EQ(presenter.calls(), expected);
}

TEST(WindowCallTest, SlidesCompareByFrameAndAlphaOnly)
{
    EXPECT_EQ(WindowCall::slide(QRectF(0, 0, 10, 10), 1), WindowCall::slide(QRectF(0, 0, 10, 10), 1));
    EXPECT_NE(WindowCall::slide(QRectF(0, 0, 10, 10), 1), WindowCall::slide(QRectF(0, 0, 10, 10), 0));
    EXPECT_NE(WindowCall::slide(QRectF(0, 0, 10, 10), 1), WindowCall::slide(QRectF(0, 1, 10, 10), 1));
    EXPECT_EQ(WindowCall::shownWithoutFocus(), WindowCall::shownWithoutFocus());
    EXPECT_NE(WindowCall::shownWithoutFocus(), WindowCall::shownActivated());
}

TEST_F(SimulatedWindowPresenterTest, KeyWindowFollowsFocusableWindowsOnly)
{
    QWidget noFocus(nullptr, Qt::WindowDoesNotAcceptFocus);
    presenter.showActivated(panel);
    presenter.showActivated(noFocus);
    EXPECT_TRUE(presenter.isVisible(noFocus));
    EXPECT_EQ(presenter.keyWindow(), &panel);

    presenter.hide(other); // another window leaves focus alone
    EXPECT_EQ(presenter.keyWindow(), &panel);
    presenter.hide(panel);
    EXPECT_EQ(presenter.keyWindow(), nullptr);
    EXPECT_FALSE(presenter.isVisible(panel));
}

TEST_F(SimulatedWindowPresenterTest, SlideSetsFrameAndAlphaAtOnceButNotVisibility)
{
    presenter.animateSlide(panel, QRectF(12, 8, 1488, 318), 0.0, 120ms, AnimationCurve::easeIn);
    EXPECT_FALSE(presenter.isVisible(panel));
    EXPECT_EQ(presenter.frame(panel), QRectF(12, 8, 1488, 318));
    EXPECT_EQ(presenter.alpha(panel), 0.0);
    EXPECT_EQ(presenter.lastDuration(panel), 120ms);
    EXPECT_EQ(presenter.lastCurve(panel), AnimationCurve::easeIn);
    // The widget itself sits in Qt's top-left coordinates: 982 - (8 + 318) = 656.
    EXPECT_EQ(panel.geometry(), QRect(12, 656, 1488, 318));
}

TEST_F(SimulatedWindowPresenterTest, CompletionsWaitUntilTheTestFinishesTheAnimations)
{
    std::vector<int> done;
    presenter.animateSlide(panel, QRectF(0, 0, 10, 10), 1, 160ms, AnimationCurve::easeOut, [&] { done.push_back(1); });
    presenter.animateSlide(panel, QRectF(0, 0, 10, 10), 0, 120ms, AnimationCurve::easeIn, [&] {
        done.push_back(2);
        // A completion that starts another slide: that one waits for the next finish.
        presenter.animateSlide(
            panel, QRectF(0, 0, 10, 10), 1, 100ms, AnimationCurve::linear, [&] { done.push_back(3); });
    });
    EXPECT_EQ(presenter.pendingAnimations(), 2);
    EXPECT_TRUE(done.empty());
    presenter.finishAnimations();
    EXPECT_EQ(done, (std::vector<int>{1, 2}));
    presenter.finishAnimations();
    EXPECT_EQ(done, (std::vector<int>{1, 2, 3}));
}

TEST_F(SimulatedWindowPresenterTest, SetFrameIsNotACall)
{
    presenter.setFrame(panel, QRectF(12, -16, 1488, 318), 0.0);
    EXPECT_TRUE(presenter.calls().empty());
    EXPECT_EQ(presenter.frame(panel), QRectF(12, -16, 1488, 318));
}

TEST_F(SimulatedWindowPresenterTest, ADestroyedWindowIsForgotten)
{
    auto* temporary = new QWidget;
    presenter.showActivated(*temporary);
    delete temporary;
    EXPECT_EQ(presenter.keyWindow(), nullptr);
    EXPECT_TRUE(presenter.visibleWindows().empty());
}

struct ConversionCase {
    const char* name;
    QRect primary;
    QRectF model;
    QRect qt;
};

class ScreenGeometryTest : public ::testing::TestWithParam<ConversionCase> { };

TEST_P(ScreenGeometryTest, ConvertsBetweenBottomLeftAndTopLeftBothWays)
{
    const ConversionCase& c = GetParam();
    EXPECT_EQ(ScreenGeometry::toQt(c.model, c.primary), c.qt);
    EXPECT_EQ(ScreenGeometry::fromQt(c.qt, c.primary), c.model);
}

INSTANTIATE_TEST_SUITE_P(Cases, ScreenGeometryTest,
    ::testing::Values(ConversionCase{"panelStripAtBottom", QRect(0, 0, 1512, 982), QRectF(12, 8, 1488, 318),
                          QRect(12, 656, 1488, 318)},
        ConversionCase{"wholePrimary", QRect(0, 0, 1440, 900), QRectF(0, 0, 1440, 900), QRect(0, 0, 1440, 900)},
        ConversionCase{
            "belowTheScreenEdge", QRect(0, 0, 1512, 982), QRectF(12, -16, 1488, 318), QRect(12, 680, 1488, 318)},
        ConversionCase{
            "screenAbovePrimary", QRect(0, 0, 1920, 1080), QRectF(0, 1080, 1920, 1200), QRect(0, -1200, 1920, 1200)},
        ConversionCase{
            "primaryNotAtOrigin", QRect(1920, 0, 1280, 1024), QRectF(0, 0, 1280, 1024), QRect(1920, 0, 1280, 1024)}),
    [](const ::testing::TestParamInfo<ConversionCase>& info) { return std::string(info.param.name); });

TEST(SimulatedScreensTest, MainScreenFallsBackToPrimaryAndNoScreenMeansNone)
{
    SimulatedScreens screens({SimulatedScreens::screen("a", QRectF(0, 0, 1512, 982)),
        SimulatedScreens::screen("b", QRectF(1512, 0, 1920, 1080))});
    screens.setMainScreenIndex(1);
    EXPECT_EQ(screens.mainScreen()->name, "b");
    screens.setMainScreenIndex(7);
    EXPECT_EQ(screens.mainScreen()->name, "a");
    screens.setScreens({});
    EXPECT_FALSE(screens.mainScreen().has_value());
    EXPECT_EQ(screens.primaryQtGeometry(), QRect(0, 0, 1440, 900));
}

} // namespace
