#include "AppTestWorld.h"

#include "app/SlidingPanelPresenter.h"
#include "settings/SettingsPanel.h"

#include <gtest/gtest.h>

namespace gloamer {
namespace {

using namespace std::chrono_literals;
using test::NotificationLog;

const QRectF target(100, 100, 400, 300);

class SlidingPanelPresenterTest : public ::testing::Test {
protected:
    SlidingPanelPresenter& make(SlidingPanelPresenter::Notifications names, bool activatesApp)
    {
        const SlidingPanelPresenter::Motion motion{.rise = 20,
            .drop = 10,
            .showDuration = 200ms,
            .hideDuration = 100ms,
            .stillWhenMotionReduced = true,
            .activatesApp = activatesApp};
        presenter = std::make_unique<SlidingPanelPresenter>(sim.windows, sim.notifications, &sim.appearance,
            std::move(names), motion,
            [this](QWidget& window, const QRectF& frame, double alpha, Scheduler::Duration duration,
                AnimationCurve curve, std::function<void()> done) {
                sim.windows.animateSlide(window, frame, alpha, duration, curve, std::move(done));
            });
        presenter->adopt(new SettingsPanel());
        return *presenter;
    }

    test::TestEnvironment sim;
    std::unique_ptr<SlidingPanelPresenter> presenter;
};

TEST_F(SlidingPanelPresenterTest, AShowAndHideCyclePostsItsNamesInOrder)
{
    struct Case {
        const char* name;
        bool activatesApp;
        QString didHide;
        std::vector<WindowCall> calls;
        QStringList posted;
    } cases[] = {
        {"panel", false, "test.didHide",
            {WindowCall::shownActivated(), WindowCall::slide(target, 1),
                WindowCall::slide(target.translated(0, -10), 0), WindowCall::hidden()},
            {"test.willShow", "test.willHide", "test.didHide"}},
        {"window without a did-hide", true, {},
            {WindowCall::activate(), WindowCall::shownActivated(), WindowCall::slide(target, 1),
                WindowCall::slide(target.translated(0, -10), 0), WindowCall::hidden()},
            {"test.willShow", "test.willHide"}},
    };
    for (const auto& c : cases) {
        NotificationLog log(sim.notifications, {"test.willShow", "test.willHide", "test.didHide"});
        SlidingPanelPresenter& p = make({"test.willShow", "test.willHide", c.didHide}, c.activatesApp);
        const std::size_t before = sim.windows.calls().size();
        p.show(target);
        EXPECT_EQ(sim.windows.lastDuration(*p.window()), 200ms) << c.name;
        sim.windows.finishAnimations();
        p.hide();
        EXPECT_EQ(sim.windows.lastDuration(*p.window()), 100ms) << c.name;
        sim.windows.finishAnimations();
        const std::vector<WindowCall> calls(sim.windows.calls().begin() + long(before), sim.windows.calls().end());
        EXPECT_EQ(calls, c.calls) << c.name;
        EXPECT_EQ(log.posted, c.posted) << c.name;
        EXPECT_EQ(p.transition(), 2) << c.name;
    }
}

TEST_F(SlidingPanelPresenterTest, WithdrawingVoidsARunningHideAndPostsNothing)
{
    SlidingPanelPresenter& p = make({"test.willShow", "test.willHide", "test.didHide"}, false);
    p.show(target);
    sim.windows.finishAnimations();
    p.hide();
    NotificationLog log(sim.notifications, {"test.willShow", "test.willHide", "test.didHide"});
    p.withdraw();
    EXPECT_FALSE(sim.windows.isVisible(*p.window()));
    sim.windows.finishAnimations(); // the hide's completion finds a later transition and does nothing
    EXPECT_TRUE(log.posted.isEmpty());
    EXPECT_FALSE(p.isShown());
}

} // namespace
} // namespace gloamer
