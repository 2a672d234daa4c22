#include "StoreTestSupport.h"
#include "rules/Categorizer.h"
#include "model/ClipItem.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace gloamer;
using namespace gloamer::test;

namespace {

TEST(ClipItem, TierFollowsChoiceThenScoreThenRenderType)
{
    struct Case {
        std::optional<SecretVerdict> verdict;
        RenderType render;
        SecretTier want;
    };
    const Case cases[] = {
        {verdict(29), RenderType::text, SecretTier::none},
        {verdict(30), RenderType::text, SecretTier::suspect},
        {verdict(59), RenderType::text, SecretTier::suspect},
        {verdict(60), RenderType::text, SecretTier::masked},
        {verdict(89), RenderType::text, SecretTier::masked},
        {verdict(90), RenderType::text, SecretTier::certain},
        {verdict(100, SecretChoice::notSecret), RenderType::key, SecretTier::none},
        {verdict(0, SecretChoice::secret), RenderType::text, SecretTier::certain},
        {std::nullopt, RenderType::key, SecretTier::masked},
        {std::nullopt, RenderType::text, SecretTier::none},
    };
    for (const Case& tc : cases) {
        ClipItem c = textClip("v");
        c.secret = tc.verdict;
        c.renderType = tc.render;
        EXPECT_EQ(c.secretTier(), tc.want) << (tc.verdict ? tc.verdict->score : -1);
    }
}

TEST(ClipItem, ClipsDifferingOnlyInDateAreNotEqual)
{
    ClipItem a = textClip("same");
    ClipItem b = a;
    EXPECT_EQ(a, b);
    b.date = a.date.addMSecs(1);
    EXPECT_NE(a, b);
}

TEST(ClipItem, IdsAreWrittenUpperCaseAndParsedInEitherCase)
{
    const QUuid id = QUuid::createUuid();
    const QString text = uuidText(id);
    EXPECT_EQ(text, id.toString(QUuid::WithoutBraces).toUpper());
    EXPECT_EQ(uuidFromText(QStringView(text.toLower())), id);
    EXPECT_FALSE(uuidFromText(QStringView(id.toString()))); // braces are not the stored form
    EXPECT_FALSE(uuidFromText(QStringView(u"not a uuid")));
}

TEST(ClipItem, ReferenceDatesRoundTrip)
{
    const QDateTime d = QDateTime::fromMSecsSinceEpoch(1735787045123, Qt::UTC);
    EXPECT_EQ(dateFromReferenceSeconds(referenceSeconds(d)), d);
    EXPECT_EQ(referenceSeconds(QDateTime::fromMSecsSinceEpoch(978307200000LL, Qt::UTC)), 0.0);
    // Numbers far outside any date still give a date that writes back as a finite number.
    for (const double far : {1e300, -1e300}) {
        const QDateTime date = dateFromReferenceSeconds(far);
        EXPECT_TRUE(date.isValid()) << far;
        EXPECT_TRUE(std::isfinite(referenceSeconds(date))) << far;
    }
}

TEST(ClipItem, DragDataIsTheUpperCaseIdAndRejectsAnythingElse)
{
    const QUuid id = QUuid::createUuid();
    const QByteArray data = clipDragData(id);
    EXPECT_EQ(data.size(), 36);
    EXPECT_EQ(clipIDFromDragData(data), id);
    EXPECT_FALSE(clipIDFromDragData("hello").has_value());
    EXPECT_FALSE(clipIDFromDragData(QByteArray("\xff\xfe") + data.mid(2)).has_value());
}

TEST(ClipItem, ReclassifyKeepsIdentityAndKeepsVerdictOnlyForWhitespaceEdits)
{
    ClipItem c = textClip(QStringLiteral("hello world"));
    c.tagIDs = {QUuid::createUuid()};
    c.customLabel = QStringLiteral("title");
    c.recognizedText = QStringLiteral("ocr");
    c.imageFileName = QStringLiteral("A.png");
    c.sourceBundleID = QStringLiteral("org.gnome.TextEditor");
    c.secret = verdict(10, SecretChoice::notSecret, 0, true);
    const ClipItem before = c;

    reclassifyContent(c, QStringLiteral("  hello world\n"));
    EXPECT_EQ(c.secret, before.secret);
    EXPECT_EQ(c.content, QStringLiteral("  hello world\n"));

    reclassifyContent(c, QStringLiteral("https://example.com/docs"));
    EXPECT_EQ(c.renderType, RenderType::link);
    ASSERT_TRUE(c.secret.has_value());
    EXPECT_FALSE(c.secret->choice.has_value());
    EXPECT_EQ(c.secret->modelVersion, 1);
    EXPECT_FALSE(c.secret->assessedLater);
    EXPECT_EQ(c.id, before.id);
    EXPECT_EQ(c.date, before.date);
    EXPECT_EQ(c.tagIDs, before.tagIDs);
    EXPECT_EQ(c.customLabel, before.customLabel);
    EXPECT_EQ(c.recognizedText, before.recognizedText);
    EXPECT_EQ(c.imageFileName, before.imageFileName);
    EXPECT_EQ(c.sourceAppName, before.sourceAppName);
    EXPECT_EQ(c.sourceBundleID, before.sourceBundleID);
}

} // namespace
