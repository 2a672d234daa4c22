#include "suggestions/SmartFillMatcher.h"

#include <QUuid>

#include <gtest/gtest.h>

namespace gloamer {
namespace {

ClipItem labelled(const QString& content, const QString& label)
{
    ClipItem clip;
    clip.id = QUuid::createUuid();
    clip.content = content;
    clip.customLabel = label;
    return clip;
}

TEST(SmartFillMatcher, TokensDropPunctuationAndKeepHebrew)
{
    EXPECT_EQ(SmartFillMatcher::normalizedTokens(QStringLiteral("First_Name:")), (QStringList{"first", "name"}));
    EXPECT_EQ(SmartFillMatcher::normalizedTokens(QStringLiteral("Tel. (mobile)")), (QStringList{"tel", "mobile"}));
    EXPECT_EQ(SmartFillMatcher::distinctive(QStringLiteral("מספר דרכון")), QSet<QString>{QStringLiteral("דרכון")});
    EXPECT_TRUE(SmartFillMatcher::distinctive(QStringLiteral("No.")).isEmpty());
}

struct MatchCase {
    const char* name;
    const char* field;
    QStringList labels; // history order, newest first
    int expected; // index into labels, -1 for no match
};

const MatchCase matchCases[] = {
    {"generic_words_ignored", "Passport No.", {"Passport number"}, 0},
    {"exact_beats_wider_either_order", "Email", {"Work email", "Email"}, 1},
    {"exact_beats_wider_other_order", "Email", {"Email", "Work email"}, 0},
    {"overlap_without_subset", "Home address", {"Work address"}, -1},
    {"only_generic_words", "No.", {"Number"}, -1},
    {"first_of_equals", "Passport", {"Passport", "Passport"}, 0},
};

class SmartFillBestMatch : public testing::TestWithParam<MatchCase> { };

TEST_P(SmartFillBestMatch, PicksTheExpectedClip)
{
    const MatchCase& c = GetParam();
    QList<ClipItem> clips;
    for (const QString& label : c.labels)
        clips << labelled(QStringLiteral("value %1").arg(clips.size()), label);
    const auto prepared = SmartFillMatcher::prepare(clips);
    const auto* match = SmartFillMatcher::bestMatch(QString::fromUtf8(c.field), prepared);
    if (c.expected < 0)
        EXPECT_EQ(match, nullptr);
    else
        EXPECT_EQ(match ? match->id : QUuid(), clips.at(c.expected).id);
}

INSTANTIATE_TEST_SUITE_P(Labels, SmartFillBestMatch, testing::ValuesIn(matchCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SmartFillMatcher, SecretsKeysHugeAndUnlabelledClipsAreNeverPrepared)
{
    ClipItem unlabelled = labelled(QStringLiteral("x"), {});
    unlabelled.customLabel.reset();
    const QList<ClipItem> clips{labelled(QStringLiteral("ghp_abcdefghijklmnopqrstuvwxyz0123456789"), "Token"),
        labelled(QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----\nabc\n-----END OPENSSH PRIVATE KEY-----"), "Key"),
        labelled(QString(65537, u'a'), "Huge"), labelled(QStringLiteral("x"), "No."), unlabelled,
        labelled(QStringLiteral("kept"), "Passport")};
    const auto prepared = SmartFillMatcher::prepare(clips);
    ASSERT_EQ(prepared.size(), 1);
    EXPECT_EQ(prepared.first().content, QStringLiteral("kept"));
}

TEST(SmartFillMatcher, MatchTextNeedsAWordyIdentifier)
{
    FieldContext context;
    context.fieldIdentifier = QStringLiteral("x7f3:12");
    context.fieldDOMIdentifier = QStringLiteral("passport");
    EXPECT_EQ(SmartFillMatcher::matchText(context), std::nullopt);
    context.fieldIdentifier.reset();
    EXPECT_EQ(SmartFillMatcher::matchText(context), QStringLiteral("passport"));
    context.fieldPlaceholder = QStringLiteral("Passport No.");
    EXPECT_EQ(SmartFillMatcher::matchText(context), QStringLiteral("Passport No."));
}

} // namespace
} // namespace gloamer
