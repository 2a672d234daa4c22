#include "suggestions/LearnedValues.h"

#include <limits>

#include <gtest/gtest.h>

namespace gloamer {
namespace {

const QDateTime january(QDate(2026, 1, 10), QTime(8, 0), Qt::UTC);
const QDateTime february(QDate(2026, 2, 10), QTime(8, 0), Qt::UTC);

TEST(LearnedValues, RankByUsesThenRecencyStably)
{
    const QList<FieldSuggestion> list{{"twice-old", 2, january, {}}, {"thrice", 3, january, {}},
        {"twice-new", 2, february, {}}, {"twice-old-b", 2, january, {}}};
    QStringList order;
    for (const auto& s : LearnedValues::rankedByUse(list))
        order << s.value;
    EXPECT_EQ(order, (QStringList{"thrice", "twice-new", "twice-old", "twice-old-b"}));
}

TEST(LearnedValues, SpellingsOfOneAddressMerge)
{
    const QList<FieldSuggestion> list{{"Ada@Example.com", 2, january, true}, {"Other", 1, january, {}},
        {"ada@example.com", 3, february, {}}, {"other", 1, january, {}}, {"ada@example.com ", 1, january, {}}};
    const QList<FieldSuggestion> expected{{"ada@example.com", 5, february, {}}, {"Other", 1, january, {}},
        {"other", 1, january, {}}, {"ada@example.com ", 1, january, {}}};
    EXPECT_EQ(LearnedValues::mergingSpellings(list), expected);

    const QList<FieldSuggestion> bothTyped{{"A@B.io", 1, january, true}, {"a@b.io", 1, january, true}};
    EXPECT_EQ(LearnedValues::mergingSpellings(bothTyped), (QList<FieldSuggestion>{{"a@b.io", 2, january, true}}));
}

TEST(LearnedValues, ForgettingDropsKeysLeftEmpty)
{
    const QHash<QString, QList<FieldSuggestion>> map{{"typed", {{"t", 1, january, true}}},
        {"mixed", {{"t", 1, january, true}, {"kept", 1, january, false}}},
        {"spaced", {{" ADA@x.org ", 1, january, {}}, {"ada@x.org", 1, january, {}}}}};
    const auto withoutTyped = LearnedValues::removingTypedOnly(map);
    EXPECT_FALSE(withoutTyped.contains("typed"));
    EXPECT_EQ(withoutTyped.value("mixed"), (QList<FieldSuggestion>{{"kept", 1, january, false}}));

    const auto withoutAda = LearnedValues::removingValue(map, QStringLiteral("ada@x.org"));
    EXPECT_FALSE(withoutAda.contains("spaced"));
    EXPECT_EQ(withoutAda.size(), 2);
}

TEST(LearnedValues, MergedUseCountsStopAtTheLargestCount)
{
    constexpr qint64 most = std::numeric_limits<qint64>::max();
    const struct {
        qint64 a, b, sum;
    } cases[] = {{2, 3, 5}, {most, 1, most}, {most, most, most}, {most - 1, 1, most}, {0, most, most}};
    for (const auto& c : cases) {
        FieldSuggestion into{"v", c.a, january, {}};
        LearnedValues::absorb(into, FieldSuggestion{"v", c.b, february, {}});
        EXPECT_EQ(into.count, c.sum) << c.a << " + " << c.b;
        RoleValue role{"v", c.a, january, {}, {}};
        LearnedValues::absorb(role, RoleValue{"v", c.b, february, {}, {}});
        EXPECT_EQ(role.count, c.sum) << c.a << " + " << c.b;
    }
}

TEST(LearnedValues, LengthLimitCountsCharacters)
{
    EXPECT_FALSE(LearnedValues::isOverLengthLimit(QString(65536, u'a')));
    EXPECT_TRUE(LearnedValues::isOverLengthLimit(QString(65537, u'a')));
    EXPECT_FALSE(LearnedValues::isOverLengthLimit(QString(65536, QChar(0x05D0)))); // 2 bytes each, 65,536 letters
}

} // namespace
} // namespace gloamer
