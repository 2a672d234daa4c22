#include "StoreTestSupport.h"
#include "stores/ClipPresentation.h"

#include <gtest/gtest.h>

using namespace gloamer;
using namespace gloamer::test;

namespace {

const QString mask = ClipPresentation::bulletMask.toString();

ClipItem keyClip(const QString& content, std::optional<SecretVerdict> v)
{
    ClipItem c = textClip(content);
    c.category = ClipCategory::keys;
    c.renderType = RenderType::key;
    c.label = QStringLiteral("API Key");
    c.secret = v;
    return c;
}

SecretVerdict kindVerdict(SecretKind kind, std::int64_t score = 95)
{
    SecretVerdict v = verdict(score);
    v.kind = kind;
    return v;
}

TEST(ClipPresentation, KeyClearedByTheUserLooksLikeText)
{
    const ClipItem c = keyClip("sk_live_abc", verdict(95, SecretChoice::notSecret));
    EXPECT_EQ(ClipPresentation::symbolName(c), QStringLiteral("text.alignleft"));
    EXPECT_EQ(ClipPresentation::headline(c), QStringLiteral("Text"));
    EXPECT_EQ(ClipPresentation::colorCategory(c), ClipCategory::text);
}

TEST(ClipPresentation, UnscoredKeyIsMaskedAsToken)
{
    const ClipItem c = keyClip("whatever-value-here", std::nullopt);
    EXPECT_EQ(ClipPresentation::symbolName(c), QStringLiteral("lock"));
    EXPECT_EQ(ClipPresentation::headline(c), QStringLiteral("Token"));
    EXPECT_EQ(ClipPresentation::colorCategory(c), ClipCategory::keys);
    EXPECT_EQ(ClipPresentation::maskedText(c, false), mask);
    EXPECT_EQ(ClipPresentation::maskedText(c, true), c.content);
}

TEST(ClipPresentation, HeadlineByKindAndCustomTitle)
{
    struct Case {
        SecretKind kind;
        const char* headline;
    };
    const Case cases[] = {{SecretKind::privateKey, "Private Key"}, {SecretKind::seedPhrase, "Seed Phrase"},
        {SecretKind::assignment, "Credentials"}, {SecretKind::password, "Password"},
        {SecretKind::totpSeed, "2FA Secret"}, {SecretKind::bearerToken, "Token"}, {SecretKind::marker, "Secret"}};
    for (const Case& tc : cases) {
        ClipItem c = textClip("x");
        c.secret = kindVerdict(tc.kind);
        EXPECT_EQ(ClipPresentation::headline(c), QString::fromUtf8(tc.headline));
    }
    ClipItem c = textClip("x");
    c.secret = kindVerdict(SecretKind::jwt);
    c.customLabel = QStringLiteral("   ");
    EXPECT_EQ(ClipPresentation::headline(c), QStringLiteral("Token"));
    EXPECT_EQ(ClipPresentation::customTitle(c), std::nullopt);
    c.customLabel = QStringLiteral(" mine ");
    EXPECT_EQ(ClipPresentation::headline(c), QStringLiteral(" mine "));
    EXPECT_EQ(ClipPresentation::customTitle(c), QStringLiteral(" mine "));
}

TEST(ClipPresentation, MaskShowsAtMostASchemeWordOrPrefix)
{
    struct Case {
        const char* name;
        SecretKind kind;
        QString content;
        QString want;
    };
    const Case cases[] = {
        {"jwt", SecretKind::jwt, "eyJhbGciOi.eyJzdWIi.sig", QStringLiteral("eyJ") + mask},
        {"seed", SecretKind::seedPhrase, "abandon ability able", mask},
        {"bearer any case", SecretKind::bearerToken, "Authorization: bearer abcdefghijklmnopqrst",
            QStringLiteral("Bearer ") + mask},
        {"basic", SecretKind::bearerToken, "Authorization: Basic dXNlcjpwYXNz", QStringLiteral("Basic ") + mask},
        {"aws", SecretKind::providerToken, "AKIAIOSFODNN7EXAMPLE and more", QStringLiteral("AKIA") + mask},
        {"no prefix", SecretKind::providerToken, "zzzz", mask},
    };
    for (const Case& tc : cases) {
        ClipItem c = textClip(tc.content);
        c.secret = kindVerdict(tc.kind);
        EXPECT_EQ(ClipPresentation::maskedText(c, false), tc.want) << tc.name;
    }
}

TEST(ClipPresentation, LinkPaths)
{
    struct Case {
        const char* content;
        std::optional<QString> path;
    };
    const Case cases[] = {{"example.com/docs/a", QStringLiteral("/docs/a")}, {"https://example.com/", std::nullopt},
        {"https://example.com", std::nullopt}, {"not a link at all %%", std::nullopt}};
    for (const Case& tc : cases) {
        ClipItem c = textClip(QString::fromUtf8(tc.content));
        c.renderType = RenderType::link;
        EXPECT_EQ(ClipPresentation::linkPath(c), tc.path) << tc.content;
    }
    ClipItem text = textClip("example.com/docs");
    EXPECT_EQ(ClipPresentation::linkPath(text), std::nullopt);
}

TEST(ClipPresentation, ShortCodes)
{
    struct Case {
        QString content;
        const char* label;
        bool want;
    };
    const Case cases[] = {{"123456", "Number", true}, {"1234", "Number", true}, {"12345678", "Number", true},
        {"123", "Number", false}, {"123456789", "Number", false}, {" 123456 ", "Number", true},
        {QStringLiteral("\uFF11\uFF12\uFF13\uFF14\uFF15\uFF16"), "Number", false}, {"123456", "Phone", false}};
    for (const Case& tc : cases) {
        ClipItem c = textClip(tc.content);
        c.renderType = RenderType::number;
        c.label = QString::fromUtf8(tc.label);
        EXPECT_EQ(ClipPresentation::isShortCode(c), tc.want) << tc.content.toStdString();
    }
}

TEST(ClipPresentation, SymbolsByRenderType)
{
    ClipItem c = textClip("x");
    c.renderType = RenderType::number;
    c.label = QStringLiteral("Phone");
    EXPECT_EQ(ClipPresentation::symbolName(c), QStringLiteral("phone"));
    c.label = QStringLiteral("Number");
    EXPECT_EQ(ClipPresentation::symbolName(c), QStringLiteral("number"));
    c.renderType = RenderType::command;
    EXPECT_EQ(ClipPresentation::symbolName(c), QStringLiteral("terminal"));
    c.secret = verdict(60);
    EXPECT_EQ(ClipPresentation::symbolName(c), QStringLiteral("lock"));
}

} // namespace
