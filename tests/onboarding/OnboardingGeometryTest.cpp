#include "onboarding/OnboardingGeometry.h"

#include <gtest/gtest.h>

namespace gloamer {
namespace {

using namespace OnboardingGeometry;

struct GrowthCase {
    OnboardingPhase phase;
    bool trustExpanded;
    bool openSettingsFailed;
    double growth;
};

TEST(OnboardingGeometry, PinnedGrowthFollowsTheSlotsTheDetailAndTheFallback)
{
    const GrowthCase cases[] = {
        {OnboardingPhase::explain(), false, false, 0},
        {OnboardingPhase::waiting(true), false, false, 4},
        {OnboardingPhase::waiting(false), true, true, 4 + 78 + 42},
        {OnboardingPhase::move(), false, false, 20},
        {OnboardingPhase::allSet(), false, false, 36},
        {OnboardingPhase::move(MoveFailure::notOurApp), true, false, 66 + 78},
    };
    for (const GrowthCase& c : cases)
        EXPECT_EQ(pinnedGrowth(c.phase, c.trustExpanded, c.openSettingsFailed), c.growth)
            << c.phase.text().toStdString();
}

TEST(OnboardingGeometry, BaseHeightComesFromTheMeasureOrSixHundredSixty)
{
    EXPECT_EQ(baseHeight(0, 0), 660);
    EXPECT_EQ(baseHeight(200, 0), 660);
    EXPECT_EQ(baseHeight(700, 20), 680);
    EXPECT_EQ(baseHeight(0, 20), 640);
}

} // namespace
} // namespace gloamer
