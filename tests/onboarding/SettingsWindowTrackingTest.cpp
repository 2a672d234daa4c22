#include "onboarding/AccessibilityGuideLayout.h"
#include "onboarding/SettingsWindowTracker.h"

#include <gtest/gtest.h>

namespace gloamer {
namespace {

using E = GrantEvent::Kind;
const QRectF window{100, 100, 800, 600};

QList<GrantEvent> events(std::initializer_list<GrantEvent> list)
{
    return QList<GrantEvent>(list);
}

TEST(SettingsWindowTracker, FirstLookAlwaysReportsTheFrontmostState)
{
    SettingsWindowTracker tracker;
    EXPECT_EQ(tracker.observe(true, false, std::nullopt), events({GrantEvent::settingsFrontmost(false)}));
    EXPECT_TRUE(tracker.observe(true, false, std::nullopt).isEmpty());
}

TEST(SettingsWindowTracker, TenLooksWithoutTheWindowCountAsClosedOnce)
{
    SettingsWindowTracker tracker;
    EXPECT_EQ(tracker.observe(true, true, window), events({GrantEvent::settingsFrontmost(true)}));
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE(tracker.observe(true, true, std::nullopt).isEmpty()) << i;
    EXPECT_EQ(tracker.observe(true, true, std::nullopt), events({GrantEvent::of(E::settingsClosed)}));
    EXPECT_TRUE(tracker.observe(true, true, std::nullopt).isEmpty());
}

TEST(SettingsWindowTracker, SwitchingAwayRestartsTheCount)
{
    SettingsWindowTracker tracker;
    tracker.observe(true, true, window);
    for (int i = 0; i < 5; ++i)
        tracker.observe(true, true, std::nullopt);
    EXPECT_EQ(tracker.observe(true, false, std::nullopt), events({GrantEvent::settingsFrontmost(false)}));
    EXPECT_EQ(tracker.observe(true, true, std::nullopt), events({GrantEvent::settingsFrontmost(true)}));
    for (int i = 0; i < 8; ++i)
        EXPECT_TRUE(tracker.observe(true, true, std::nullopt).isEmpty()) << i;
}

TEST(SettingsWindowTracker, NotRunningIsReportedOncePerPeriod)
{
    SettingsWindowTracker tracker;
    tracker.observe(true, false, std::nullopt);
    EXPECT_EQ(tracker.observe(false, false, std::nullopt), events({GrantEvent::of(E::settingsClosed)}));
    EXPECT_TRUE(tracker.observe(false, false, std::nullopt).isEmpty());
    tracker.observe(true, false, std::nullopt);
    EXPECT_EQ(tracker.observe(false, false, std::nullopt), events({GrantEvent::of(E::settingsClosed)}));
}

struct LayoutCase {
    const char* name;
    std::optional<QRectF> settings;
    std::vector<QRectF> screens;
    QRectF expected;
};

const QRectF screen{0, 0, 1440, 875};

const LayoutCase layoutCases[] = {
    {"noWindowTopRight", std::nullopt, {screen}, QRectF(1096, 639, 320, 212)},
    {"rightSide", QRectF(100, 100, 700, 600), {screen}, QRectF(814, 432, 320, 212)},
    {"leftWhenTouchingTheRightEdge", QRectF(700, 100, 740, 600), {screen}, QRectF(366, 432, 320, 212)},
    {"insideWhenFillingTheScreen", screen, {screen}, QRectF(1106, 14, 320, 212)},
    {"fallbackArea", std::nullopt, {}, QRectF(1096, 664, 320, 212)},
    {"secondScreenHoldsTheCentre", QRectF(1500, 100, 600, 600), {screen, QRectF(1440, 0, 1920, 1080)},
        QRectF(2114, 432, 320, 212)},
    {"clampedBelowTheTop", QRectF(100, 600, 700, 400), {screen}, QRectF(814, 649, 320, 212)},
};

class GuideLayoutTable : public testing::TestWithParam<LayoutCase> { };

TEST_P(GuideLayoutTable, Frame)
{
    const LayoutCase& c = GetParam();
    EXPECT_EQ(AccessibilityGuideLayout::frame(c.settings, c.screens), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Cases, GuideLayoutTable, testing::ValuesIn(layoutCases),
    [](const testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

} // namespace
} // namespace gloamer
