#include <gtest/gtest.h>

#include "core/AppPaths.h"

TEST(TestRun, IsMarkedAsTestRunByTheTestMain)
{
    EXPECT_TRUE(gloamer::AppPaths::isRunningTests());
}
