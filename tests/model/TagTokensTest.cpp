#include "model/TagTokens.h"

#include <gtest/gtest.h>

using namespace gloamer;
using namespace gloamer::TagTokenInput;

namespace {

Tag tag(const QString& name)
{
    return Tag{QUuid::createUuid(), name, QStringLiteral("ff0000")};
}

TEST(TagTokens, LastTokenIsTheSelectedTagLatestInListOrder)
{
    const Tag a = tag("A"), b = tag("B"), c = tag("C");
    const QList<Tag> tags{a, b, c};
    EXPECT_EQ(lastToken({a.id, c.id}, tags), c);
    EXPECT_EQ(lastToken({b.id}, tags), b);
    EXPECT_EQ(lastToken({}, tags), std::nullopt);
    EXPECT_EQ(lastToken({QUuid::createUuid()}, tags), std::nullopt);
}

TEST(TagTokens, LiteralSearchAndPruning)
{
    EXPECT_EQ(literalSearch(u" \n\t "), std::nullopt);
    EXPECT_EQ(literalSearch(u"  work \n"), QStringLiteral("#work"));
    const Tag a = tag("A"), b = tag("B");
    const QUuid x = QUuid::createUuid();
    EXPECT_EQ(pruned({a.id, x}, {a, b}), QSet<QUuid>{a.id});
}

TEST(TagTokens, PickerReturnMatchesIgnoringCaseAndDiacritics)
{
    const Tag cafe = tag(QStringLiteral("Le Café"));
    const Tag work = tag(QStringLiteral("work"));
    const QList<Tag> tags{work, cafe};
    EXPECT_EQ(pickerSubmit(u"", tags), PickerSubmit::toggle(work));
    EXPECT_EQ(pickerSubmit(u"", {}), PickerSubmit::nothing());
    EXPECT_EQ(pickerSubmit(u"CAFE ", tags), PickerSubmit::toggle(cafe));
    EXPECT_EQ(pickerSubmit(u"é c", tags), PickerSubmit::toggle(cafe)); // "Le Café" holds "e C"
    EXPECT_EQ(pickerSubmit(u" OR", tags), PickerSubmit::toggle(work));
    EXPECT_EQ(pickerSubmit(u"zebra ", tags), PickerSubmit::search(QStringLiteral("#zebra")));
}

TEST(TagTokens, MatchingTagsIgnoreCaseAndDiacriticsAndKeepTheirOrder)
{
    const Tag accented = tag(QStringLiteral("Café"));
    const Tag plain = tag(QStringLiteral("Cafe"));
    const Tag work = tag(QStringLiteral("Work"));
    const QList<Tag> tags{accented, work, plain};
    for (const QString& filter : {QStringLiteral("cafe"), QStringLiteral("CAFE"), QStringLiteral("café")})
        EXPECT_EQ(matchingTags(filter, tags), (QList<Tag>{accented, plain})) << filter.toStdString();
    EXPECT_EQ(matchingTags(u" \n ", tags), tags);
    EXPECT_EQ(matchingTags(u"ork", tags), QList<Tag>{work});
    EXPECT_TRUE(matchingTags(u"zebra", tags).isEmpty());
}

TEST(TagTokens, TagsWithOneIdButOtherColoursAreDistinct)
{
    Tag a = tag("A");
    Tag b = a;
    b.colorHex = QStringLiteral("00ff00");
    EXPECT_NE(a, b);
    EXPECT_EQ(QSet<Tag>({a, b}).size(), 2);
}

} // namespace
