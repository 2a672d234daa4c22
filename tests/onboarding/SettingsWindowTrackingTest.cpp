#include "onboarding/AccessibilityGuideLayout.h"
#include "onboarding/SettingsWindowLocator.h"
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

QVariantMap entry(qint64 pid, int layer, QVariant bounds, QVariant alpha = {})
{
    QVariantMap e{
        {QStringLiteral("ownerPID"), pid}, {QStringLiteral("layer"), layer}, {QStringLiteral("bounds"), bounds}};
    if (alpha.isValid())
        e.insert(QStringLiteral("alpha"), alpha);
    return e;
}

QVariantMap cgBounds(double x, double y, double w, double h)
{
    return {{QStringLiteral("X"), x}, {QStringLiteral("Y"), y}, {QStringLiteral("Width"), w},
        {QStringLiteral("Height"), h}};
}

TEST(SettingsWindowLocator, PicksTheLargestAcceptableWindowEarlierOnTies)
{
    const QList<QVariantMap> list{
        entry(7, 0, cgBounds(0, 0, 319, 900)), // too narrow
        entry(7, 0, cgBounds(0, 0, 900, 900), 0.0), // invisible
        entry(7, 3, cgBounds(0, 0, 900, 900)), // not a normal window
        entry(8, 0, cgBounds(0, 0, 900, 900)), // another process
        entry(7, 0, QStringLiteral("nonsense")),
        entry(7, 0, cgBounds(10, 20, 800, 600)),
        entry(7, 0, cgBounds(30, 40, 800, 600), 1.0),
    };
    EXPECT_EQ(SettingsWindowLocator::pick(list, 7), QRectF(10, 20, 800, 600));
    EXPECT_EQ(SettingsWindowLocator::pick({}, 7), std::nullopt);
    EXPECT_EQ(SettingsWindowLocator::pick(list.mid(0, 5), 7), std::nullopt);
}

TEST(SettingsWindowLocator, AWindowWithoutOwnerOrLayerIsSkipped)
{
    QVariantMap noLayer = entry(7, 0, cgBounds(0, 0, 800, 600));
    noLayer.remove(QStringLiteral("layer"));
    QVariantMap textOwner = entry(7, 0, cgBounds(0, 0, 800, 600));
    textOwner.insert(QStringLiteral("ownerPID"), QStringLiteral("7"));
    EXPECT_EQ(SettingsWindowLocator::pick({noLayer, textOwner}, 7), std::nullopt);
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
