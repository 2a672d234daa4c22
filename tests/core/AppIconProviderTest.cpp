#include "core/AppIconProvider.h"
#include "platform/sim/SimulatedApplicationDirectory.h"

#include <QPixmap>

#include <gtest/gtest.h>

using namespace gloamer;

namespace {

QIcon someIcon()
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::red);
    return QIcon(pixmap);
}

class AppIconProviderTest : public ::testing::Test {
protected:
    std::shared_ptr<SimulatedApplicationDirectory> m_directory = std::make_shared<SimulatedApplicationDirectory>();
    AppIconProvider m_provider{m_directory.get(), false};
};

} // namespace

TEST_F(AppIconProviderTest, NoIdentifierGivesNoIconAndNoCacheEntry)
{
    EXPECT_EQ(m_provider.icon(std::nullopt), std::nullopt);
    EXPECT_EQ(m_provider.icons().size(), 0);
    EXPECT_EQ(m_directory->iconLookups(), 0);
}

TEST_F(AppIconProviderTest, IconMissesAreRememberedUntilThePanelIsAboutToShow)
{
    EXPECT_EQ(m_provider.icon(QString("org.example.Missing")), std::nullopt);
    EXPECT_EQ(m_provider.icon(QString("org.example.Missing")), std::nullopt);
    EXPECT_EQ(m_directory->iconLookups(), 1);

    m_directory->install("org.example.Missing", "Missing", someIcon());
    m_provider.forgetIconMisses();
    EXPECT_TRUE(m_provider.icon(QString("org.example.Missing")).has_value());
    EXPECT_EQ(m_directory->iconLookups(), 2);
}

TEST_F(AppIconProviderTest, IconHitsSurviveForgettingMisses)
{
    m_directory->install("firefox", "Firefox", someIcon());
    ASSERT_TRUE(m_provider.icon(QString("firefox")).has_value());
    m_provider.forgetIconMisses();
    m_directory->uninstall("firefox");
    EXPECT_TRUE(m_provider.icon(QString("firefox")).has_value());
    EXPECT_EQ(m_directory->iconLookups(), 1);
}

TEST_F(AppIconProviderTest, NamesAreLookedUpOnceForTheLifeOfTheProcess)
{
    m_directory->install("org.gnome.Terminal", "Terminal");
    EXPECT_EQ(m_provider.displayName("org.gnome.Terminal"), "Terminal");
    m_directory->install("org.gnome.Terminal", "Console");
    EXPECT_EQ(m_provider.displayName("org.gnome.Terminal"), "Terminal");

    EXPECT_EQ(m_provider.displayName("late.app"), std::nullopt);
    m_directory->install("late.app", "Late");
    m_provider.forgetIconMisses();
    EXPECT_EQ(m_provider.displayName("late.app"), std::nullopt);
    EXPECT_EQ(m_directory->nameLookups(), 2);
}

TEST_F(AppIconProviderTest, NameLosesATrailingDotAppOnly)
{
    struct Case {
        const char* name;
        const char* shown;
    };
    const Case cases[] = {{"Notes.app", "Notes"}, {"Notes.application", "Notes.application"}, {"Notes", "Notes"}};
    for (const auto& c : cases) {
        m_directory->install(c.name, c.name);
        EXPECT_EQ(m_provider.displayName(c.name), QString(c.shown)) << c.name;
    }
}

TEST(AppIconProviderInert, AnswersNothingAndRemembersNothing)
{
    auto directory = std::make_shared<SimulatedApplicationDirectory>();
    directory->install("firefox", "Firefox", someIcon());
    AppIconProvider provider(directory.get(), true);
    EXPECT_EQ(provider.icon(QString("firefox")), std::nullopt);
    EXPECT_EQ(provider.displayName("firefox"), std::nullopt);
    EXPECT_EQ(provider.icons().size(), 0);
    EXPECT_EQ(provider.names().size(), 0);
    EXPECT_EQ(directory->iconLookups() + directory->nameLookups(), 0);
}

TEST(LookupCache, ForgetMissesKeepsHits)
{
    LookupCache<QString, int> cache;
    cache.remember("hit", 1);
    cache.remember("miss", std::nullopt);
    EXPECT_EQ(cache.entry("hit"), std::optional<std::optional<int>>(1));
    EXPECT_EQ(cache.entry("miss"), std::optional<std::optional<int>>(std::in_place, std::nullopt));
    EXPECT_EQ(cache.entry("never"), std::nullopt);
    cache.forgetMisses();
    EXPECT_EQ(cache.size(), 1);
    EXPECT_EQ(cache.entry("miss"), std::nullopt);
}
