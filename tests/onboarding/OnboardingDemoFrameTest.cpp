#include "onboarding/OnboardingDemoFrame.h"

#include <gtest/gtest.h>

namespace gloamer {
namespace {

using OnboardingDemo::frameAt;

void expectNear(const OnboardingDemoFrame& actual, const OnboardingDemoFrame& expected, const char* when)
{
    SCOPED_TRACE(when);
    EXPECT_NEAR(actual.pointerOpacity, expected.pointerOpacity, 1e-6);
    EXPECT_NEAR(actual.pointer.x(), expected.pointer.x(), 1e-6);
    EXPECT_NEAR(actual.pointer.y(), expected.pointer.y(), 1e-6);
    EXPECT_NEAR(actual.pointerScale, expected.pointerScale, 1e-6);
    EXPECT_NEAR(actual.fieldFocus, expected.fieldFocus, 1e-6);
    EXPECT_NEAR(actual.caretOpacity, expected.caretOpacity, 1e-6);
    EXPECT_NEAR(actual.notchScaleX, expected.notchScaleX, 1e-6);
    EXPECT_NEAR(actual.notchContentOpacity, expected.notchContentOpacity, 1e-6);
    EXPECT_NEAR(actual.valueOpacity, expected.valueOpacity, 1e-6);
    EXPECT_NEAR(actual.valueOffsetY, expected.valueOffsetY, 1e-6);
}

TEST(OnboardingDemo, TheFilmsKeyMoments)
{
    expectNear(frameAt(0), OnboardingDemoFrame::start(), "start");
    expectNear(frameAt(3.58), {1, QPointF(129, 79), 1, 1, 0, 1, 1, 1, 0}, "address in place");
    const OnboardingDemoFrame faded = frameAt(6.04);
    EXPECT_NEAR(faded.valueOpacity, 0, 1e-6);
    EXPECT_NEAR(faded.notchContentOpacity, 0, 1e-6);
    expectNear(frameAt(6.5), OnboardingDemoFrame::runEnd(), "end of the first run");
}

TEST(OnboardingDemo, TheClickSqueezesThePointerAboutItsTip)
{
    const OnboardingDemoFrame click = frameAt(1.63);
    EXPECT_NEAR(click.pointerScale, 0.78, 1e-3);
    EXPECT_EQ(click.pointer, QPointF(129, 79));
    EXPECT_GT(frameAt(1.7).fieldFocus, 0.99);
    EXPECT_NEAR(frameAt(1.8).caretOpacity, 0.5, 0.2);
}

TEST(OnboardingDemo, ALaterRunStartsFromThePreviousRunsLastFrame)
{
    // The pointer slides back from the field while it fades in, and the unseen address drifts down.
    const OnboardingDemoFrame early = frameAt(6.5 + 0.2);
    EXPECT_GT(early.pointer.x(), 129);
    EXPECT_LT(early.pointer.x(), 341);
    EXPECT_GT(early.valueOffsetY, 0);
    EXPECT_LT(early.valueOffsetY, 2);
    EXPECT_NEAR(frameAt(6.5 + 1.3).pointer.x(), 129, 1e-6);
    expectNear(frameAt(6.5 + 3.58), frameAt(3.58), "second run");
    expectNear(frameAt(13 + 3.58), frameAt(3.58), "third run");
}

TEST(OnboardingDemo, TheStillFrameShowsTheAddressFilledWithoutPointerOrCaret)
{
    const OnboardingDemoFrame still = OnboardingDemoFrame::still();
    EXPECT_EQ(still.pointerOpacity, 0);
    EXPECT_EQ(still.caretOpacity, 0);
    EXPECT_EQ(still.fieldFocus, 1);
    EXPECT_EQ(still.notchScaleX, 1);
    EXPECT_EQ(still.valueOpacity, 1);
    EXPECT_EQ(frameAt(0, still), still);
}

} // namespace
} // namespace gloamer
