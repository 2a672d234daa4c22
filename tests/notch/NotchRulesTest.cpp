#include <gtest/gtest.h>

#include "notch/NotchArrowRules.h"
#include "notch/NotchGeometry.h"

using namespace gloamer;

namespace {

TEST(NotchArrowRulesTest, AnnouncementCountsFromOne)
{
    EXPECT_EQ(NotchArrowRules::announcement(1, 3, QStringLiteral("Jolene")), QStringLiteral("Value 2 of 3: Jolene"));
}

TEST(NotchArrowRulesTest, PrefixMatchesAtTheStartInAnyCase)
{
    const QStringList values{QStringLiteral("Mary Jo"), QStringLiteral("Johnson"), QStringLiteral("Jolene")};
    EXPECT_EQ(NotchArrowRules::filter(values, QStringLiteral("JO")),
        (QStringList{QStringLiteral("Johnson"), QStringLiteral("Jolene")}));
    EXPECT_EQ(NotchArrowRules::filter(values, QString()), values);
    EXPECT_TRUE(NotchArrowRules::filter(values, QStringLiteral("x")).isEmpty());
}

struct EmptinessCase {
    const char* name;
    ValueRead read;
    std::optional<QString> placeholder;
    std::optional<QString> label;
    FieldEmptiness expected;
};

class Emptiness : public ::testing::TestWithParam<EmptinessCase> { };

TEST_P(Emptiness, OfARead)
{
    const auto& c = GetParam();
    EXPECT_EQ(NotchArrowRules::emptiness(c.read, c.placeholder, c.label), c.expected);
}

INSTANTIATE_TEST_SUITE_P(NotchArrowRulesTest, Emptiness,
    ::testing::Values(EmptinessCase{"Failed", ValueRead::failed(), {}, {}, FieldEmptiness::unknown},
        EmptinessCase{"Empty", ValueRead::of(""), QStringLiteral("Email"), {}, FieldEmptiness::empty},
        EmptinessCase{"OnlySpaces", ValueRead::of("   \n"), {}, {}, FieldEmptiness::unknown},
        EmptinessCase{"PlaceholderEchoed", ValueRead::of("  EMAIL ADDRESS "), QStringLiteral("Email address"), {},
            FieldEmptiness::unknown},
        EmptinessCase{
            "LabelEchoed", ValueRead::of("name"), QString(), QStringLiteral(" Name"), FieldEmptiness::unknown},
        EmptinessCase{"EmptyPlaceholderNeverMatches", ValueRead::of("x"), QString(), {}, FieldEmptiness::hasText},
        EmptinessCase{"Text", ValueRead::of("jo"), QStringLiteral("Email"), {}, FieldEmptiness::hasText},
        EmptinessCase{
            "LongTextIsNotCompared", ValueRead::of(QString(513, QLatin1Char(' '))), {}, {}, FieldEmptiness::hasText}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NotchArrowRulesTest, LongValuesAreCutAtFortyCharacters)
{
    EXPECT_EQ(NotchArrowRules::cut(QString(40, QLatin1Char('a'))), QString(40, QLatin1Char('a')));
    EXPECT_EQ(NotchArrowRules::cut(QString(60, QLatin1Char('a'))), QString(40, QLatin1Char('a')) + QStringLiteral("…"));
    // Characters, not code units: an emoji is one.
    const QString emoji = QString(39, QLatin1Char('a')) + QStringLiteral("😀😀");
    EXPECT_EQ(NotchArrowRules::cut(emoji), QString(39, QLatin1Char('a')) + QStringLiteral("😀…"));
}

TEST(NotchGeometryTest, WithoutANotchTheIslandStartsAsTallAsTheTopPanel)
{
    // Model frames grow upwards: a 32-point panel at the top leaves the visible frame 32 short there.
    ScreenInfo screen{QStringLiteral("main"), QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1048)};
    EXPECT_EQ(NotchMetrics::forScreen(screen), (NotchMetrics{32, 190}));
    screen.visibleFrame = QRectF(0, 40, 1920, 1040); // a bottom panel only
    EXPECT_EQ(NotchMetrics::forScreen(screen), (NotchMetrics{0, 190}));
}

TEST(NotchGeometryTest, Heights)
{
    using NotchIslandLayout::expandedHeight;
    EXPECT_EQ(expandedHeight(32, 1, false, false), 78);
    EXPECT_EQ(expandedHeight(32, 2, false, false), 92);
    EXPECT_EQ(expandedHeight(32, 2, true, false), 126);
    EXPECT_EQ(expandedHeight(32, 2, true, true), 146);
}

struct WidthCase {
    const char* name;
    double expanded;
    bool reserved;
    bool shows;
    qsizetype count;
    bool hovering;
    bool action;
    double expected;
};

class IslandWidth : public ::testing::TestWithParam<WidthCase> { };

TEST_P(IslandWidth, FollowsArrowsValuesAndHover)
{
    const auto& c = GetParam();
    EXPECT_EQ(NotchIslandLayout::islandWidth(c.expanded, c.reserved, c.shows, c.count, c.hovering, c.action, 200),
        c.expected);
}

INSTANTIATE_TEST_SUITE_P(NotchGeometryTest, IslandWidth,
    ::testing::Values(WidthCase{"Plain", 120, false, false, 1, false, false, 120},
        WidthCase{"ArrowsReservedAndLive", 188, true, true, 3, false, false, 188},
        WidthCase{"ArrowsReservedNotLive", 188, true, false, 3, false, false, 120},
        WidthCase{"TenValuesNeedRoomForTheirDots", 100, false, false, 10, false, false, 150},
        WidthCase{"HoverWidens", 100, false, false, 1, true, false, 150},
        WidthCase{"RestingOnAnActionFitsItsLabel", 100, false, false, 1, true, true, 200}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NotchGeometryTest, TypedPrefixIsHighlightedOnlyAtTheStart)
{
    EXPECT_EQ(NotchIslandLayout::highlightedLength(QStringLiteral("ABCD"), QStringLiteral("ab")), 2);
    EXPECT_EQ(NotchIslandLayout::highlightedLength(QStringLiteral("xABCD"), QStringLiteral("ab")), 0);
    EXPECT_EQ(NotchIslandLayout::highlightedLength(QStringLiteral("ABCD"), QString()), 0);
}

TEST(NotchScrollStepperTest, WheelStepsPerNotch)
{
    NotchScrollStepper stepper;
    EXPECT_EQ(stepper.wheel(0, -60), 0);
    EXPECT_EQ(stepper.wheel(0, -60), 1); // two half notches make one
    EXPECT_EQ(stepper.wheel(0, 240), -2);
    EXPECT_EQ(stepper.wheel(-120, 10), 1); // the larger axis counts
}

TEST(NotchScrollStepperTest, TouchpadStepsEvery22PointsOfAGesture)
{
    using Phase = NotchScrollStepper::Phase;
    NotchScrollStepper stepper;
    int steps = stepper.pixels(0, -5, Phase::began);
    for (int i = 0; i < 9; ++i)
        steps += stepper.pixels(0, -5, Phase::changed);
    EXPECT_EQ(steps, 2); // -50 in all: a step at each 22, the rest left over
    EXPECT_EQ(stepper.pixels(0, 0, Phase::ended), 0);
    EXPECT_EQ(stepper.pixels(0, -20, Phase::began), 0); // the rest was dropped
    EXPECT_EQ(stepper.pixels(0, -50, Phase::momentum), 0);

    NotchScrollStepper single;
    EXPECT_EQ(single.pixels(0, -50, Phase::changed), 1);
    EXPECT_EQ(single.pixels(0, 30, Phase::changed), -1);
}

} // namespace
