#include "core/AppDefaults.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace gloamer;

TEST(AppDefaults, OpensTheDomainAtItsPathWithItsFolderMade)
{
    QTemporaryDir scratch;
    const QString path = scratch.path() + "/defaults/app/suite.json";
    const auto defaults = AppDefaults::open(path);
    EXPECT_TRUE(QFileInfo(scratch.path() + "/defaults/app").isDir());
    EXPECT_TRUE(defaults->isHealthy());

    const bool hadStandardFile = QFileInfo::exists(AppDefaults::standardPath());
    defaults->setBool("onboarding.dismissed", true);
    EXPECT_EQ(AppDefaults::open(path)->boolValue("onboarding.dismissed"), true);
    EXPECT_EQ(QFileInfo::exists(AppDefaults::standardPath()), hadStandardFile);
}
