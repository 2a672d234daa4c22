#include "core/AppDefaults.h"
#include "core/AppPaths.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace gloamer;

TEST(AppDefaults, TestRunUsesAPrivateSuiteInTheScratchFolder)
{
    ASSERT_TRUE(AppPaths::isRunningTests());
    DefaultsDomain& defaults = AppDefaults::shared();
    EXPECT_EQ(&defaults, &AppDefaults::shared());
    EXPECT_TRUE(QFileInfo(AppPaths::testSupportDirectory() + "/defaults/app").isDir());
    EXPECT_TRUE(AppDefaults::suitePath().startsWith(AppPaths::testSupportDirectory() + "/defaults/app/"));
    EXPECT_FALSE(AppDefaults::standardPath().startsWith(AppPaths::testSupportDirectory()));

    const bool hadStandardFile = QFileInfo::exists(AppDefaults::standardPath());
    defaults.setBool("onboarding.dismissed", true);
    EXPECT_EQ(defaults.boolValue("onboarding.dismissed"), true);
    EXPECT_TRUE(QFileInfo::exists(AppDefaults::suitePath()));
    EXPECT_EQ(QFileInfo::exists(AppDefaults::standardPath()), hadStandardFile);
    defaults.remove("onboarding.dismissed");
}
