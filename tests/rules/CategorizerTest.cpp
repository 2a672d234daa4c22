#include <gtest/gtest.h>

#include "rules/Categorizer.h"
#include "rules/SecretModel.h"

using namespace gloamer;

namespace {

std::string s(QStringView v)
{
    return v.toString().toStdString();
}

enum class Outcome { key, email, link, phone, address, number, command, text };

struct Expected {
    ClipCategory category;
    RenderType render;
    const char* label;
    const char* meta; // nullptr: "<n> chars"
    bool big;
};

Expected expectedFor(Outcome o)
{
    switch (o) {
    case Outcome::key:
        return {ClipCategory::keys, RenderType::key, "API Key", "Hidden", false};
    case Outcome::email:
        return {ClipCategory::emails, RenderType::email, "Email", "Email", false};
    case Outcome::link:
        return {ClipCategory::links, RenderType::link, "Link", "URL", false};
    case Outcome::phone:
        return {ClipCategory::numbers, RenderType::number, "Phone", "Phone", true};
    case Outcome::address:
        return {ClipCategory::addresses, RenderType::address, "Address", "Address", false};
    case Outcome::number:
        return {ClipCategory::numbers, RenderType::number, "Number", "Number", true};
    case Outcome::command:
        return {ClipCategory::commands, RenderType::command, "Command", nullptr, false};
    case Outcome::text:
        return {ClipCategory::text, RenderType::text, "Text", nullptr, false};
    }
    return {};
}

struct Case {
    const char16_t* text;
    Outcome outcome;
};

const Case kCases[] = {
    // Keys by prefix: 16 characters are needed, and then even spaces do not matter.
    {u"sk_live_1234567", Outcome::text}, // 15 characters
    {u"sk_live_12345678", Outcome::key}, // 16
    {u"Bearer abc def gh", Outcome::key},
    {u"ghp_aBcDeFgHiJkLmNoPqRsTuVwXyZ012345", Outcome::key},
    {u"eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxIn0.c2ln", Outcome::key},
    {u"ghp_aBcDeFgHiJkLmNoPqRsTuVwXyZ012345\nsecond line", Outcome::text}, // multi-line: never a key
    // E-mail
    {u"someone@example.com", Outcome::email},
    {u"  First.Last+tag@Mail.Example.ORG \n", Outcome::email},
    {u"mailto:someone@example.com", Outcome::text}, // never a link; not an e-mail by the pattern either
    // Links
    {u"https://example.com/release-notes", Outcome::link},
    {u"www.example.com", Outcome::link},
    {u"example.com/path", Outcome::link},
    {u"docs.example.io", Outcome::link},
    // The bare-domain mend: decimals and dotted dates are numbers.
    {u"3.14", Outcome::number},
    {u"01.02.2024", Outcome::number},
    {u"1.234", Outcome::number},
    // Keys by shape
    {u"Zx8Qp2Lm9Rt4Vb7Nc1Kd6Hf3Jg5Ws0", Outcome::key},
    {u"550e8400-e29b-41d4-a716-446655440000", Outcome::text}, // UUID
    {u"da39a3ee5e6b4b0d3255bfef95601890afd80709", Outcome::text}, // 40-hex hash
    {u"0xda39a3ee5e6b4b0d3255bfef95601890afd80709", Outcome::text},
    {u"my-project-name-2024-release-x", Outcome::text}, // two words: a slug
    {u"aaaaaaaaaaaaaaaaaaaaaaaa1", Outcome::text}, // too little entropy
    // Phones
    {u"+1 650-253-0000", Outcome::phone},
    {u"(650) 253-0000", Outcome::phone},
    {u"+44 20 7946 0958", Outcome::phone},
    // Addresses (any text)
    {u"1600 Amphitheatre Parkway, Mountain View, CA 94043", Outcome::address},
    {u"Hauptstraße 5\n80331 München", Outcome::address},
    // Numbers
    {u"1,234.56", Outcome::number},
    {u"12", Outcome::text},
    {u"12a", Outcome::text},
    {u"1 2 3 x", Outcome::text},
    {u"(12) 34-56 #7", Outcome::number},
    {u"1+\u0301234", Outcome::text}, // "+" with a combining mark is not the allowed "+"
    {u"١٢٣", Outcome::number}, // Arabic-Indic digits are numeric
    {u"1 2 3\n4 5 6", Outcome::text}, // multi-line: never a number
    // Commands and text
    {u"git status", Outcome::command},
    {u"brew update \\\n  && brew doctor", Outcome::command},
    {u"Hello, world", Outcome::text},
    {u"x", Outcome::text},
};

} // namespace

TEST(Categorizer, OutcomeTable)
{
    for (const Case& c : kCases) {
        const QString text = QStringView(c.text).toString();
        const ClipItem item
            = Categorizer::classify(text, QStringLiteral("Editor"), QStringLiteral("org.gnome.TextEditor"));
        const Expected e = expectedFor(c.outcome);
        EXPECT_EQ(item.category, e.category) << s(text);
        EXPECT_EQ(item.renderType, e.render) << s(text);
        EXPECT_EQ(item.label, QString::fromLatin1(e.label)) << s(text);
        EXPECT_EQ(item.big, e.big) << s(text);
        if (e.meta)
            EXPECT_EQ(item.meta, QString::fromLatin1(e.meta)) << s(text);
        else
            EXPECT_TRUE(item.meta.endsWith(QStringLiteral(" chars"))) << s(text);
        EXPECT_EQ(item.linkTitle.has_value(), c.outcome == Outcome::link) << s(text);
        EXPECT_EQ(item.linkHost.has_value(), c.outcome == Outcome::link) << s(text);
    }
}

// A text copied with white space around it shows trimmed, and its display value is held in the
// content's own memory: a large copy is not kept twice for as long as the clip lives.
TEST(Categorizer, ATrimmedDisplayValueSharesTheContentsMemory)
{
    for (const QString& body :
        {QStringLiteral("caf\u00e9 notes\nline two"), QStringLiteral("\u4e2d\u6587 \U0001F600 text")}) {
        SCOPED_TRACE(body.toStdString());
        const ClipItem item = Categorizer::classify(
            QStringLiteral("\n  ") + body + QStringLiteral(" \n"), QStringLiteral("Notes"), std::nullopt);
        EXPECT_EQ(item.displayValue, body);
        const auto bytes = [](const ClipText& text) {
            const QAnyStringView view = text.view();
            const char* begin = static_cast<const char*>(view.data());
            return std::pair(begin, begin + view.size_bytes());
        };
        const auto [contentBegin, contentEnd] = bytes(item.content);
        const auto [displayBegin, displayEnd] = bytes(item.displayValue);
        EXPECT_TRUE(displayBegin > contentBegin && displayEnd < contentEnd);
    }
}

TEST(Categorizer, FreshClipFields)
{
    const QString text = QStringLiteral("  hello\n");
    const ClipItem item = Categorizer::classify(text, QStringLiteral("Notes"), std::nullopt);
    EXPECT_EQ(item.content, text);
    EXPECT_EQ(item.displayValue, QStringLiteral("hello"));
    EXPECT_EQ(item.label, QStringLiteral("Text"));
    EXPECT_EQ(item.meta, QStringLiteral("5 chars"));
    EXPECT_EQ(item.sourceAppName, QStringLiteral("Notes"));
    EXPECT_FALSE(item.sourceBundleID);
    EXPECT_FALSE(item.id.isNull());
    EXPECT_TRUE(item.date.isValid());
    EXPECT_TRUE(item.tagIDs.isEmpty());
    EXPECT_FALSE(item.imageFileName || item.customLabel || item.recognizedText || item.secret);
    EXPECT_NE(Categorizer::classify(text, {}, {}).id, item.id);
}

TEST(Categorizer, MetaCountsCharactersWithoutPlural)
{
    EXPECT_EQ(Categorizer::classify(QStringLiteral("x"), {}, {}).meta, QStringLiteral("1 chars"));
    EXPECT_EQ(
        Categorizer::classify(QStringLiteral("👨‍👩‍👧 e\u0301"), {}, {}).meta, QStringLiteral("3 chars"));
    EXPECT_EQ(Categorizer::classify(QStringLiteral("a\r\nb"), {}, {}).meta, QStringLiteral("3 chars"));
    EXPECT_EQ(Categorizer::classify(QString(12345, u'w'), {}, {}).meta, QStringLiteral("12345 chars"));
}

TEST(Categorizer, LineBreaksAroundSingleLineText)
{
    // A trailing CR LF is trimmed away, so the text is single-line.
    EXPECT_EQ(Categorizer::classify(QStringLiteral("someone@example.com\r\n"), {}, {}).renderType, RenderType::email);
    // A carriage return alone does not make a text multi-line.
    EXPECT_EQ(Categorizer::classify(QStringLiteral("sk_live_1234567\r890"), {}, {}).renderType, RenderType::key);
    EXPECT_EQ(Categorizer::classify(QStringLiteral("sk_live_1234567\n890"), {}, {}).renderType, RenderType::text);
}

TEST(Categorizer, LinkTitlesAndHosts)
{
    struct Case {
        const char16_t* text;
        const char16_t* title;
        const char16_t* host;
    };
    const Case cases[] = {
        {u"https://example.com/blog/release-notes", u"Release Notes", u"example.com"},
        {u"https://github.com/owner/repo/blob/main/README.md", u"Readme.md", u"github.com"},
        {u"https://www.example.com", u"Example.com", u"example.com"},
        {u"https://www.example.com/", u"Example.com", u"example.com"},
        {u"www.example.org/a%20b", u"A B", u"example.org"},
        {u"example.com/path/", u"Path", u"example.com"},
        {u"HTTPS://Example.com/x", u"X", u"example.com"},
    };
    for (const Case& c : cases) {
        const auto info = Categorizer::detectURL(QStringView(c.text));
        ASSERT_TRUE(info) << s(c.text);
        EXPECT_EQ(info->title, QStringView(c.title).toString()) << s(c.text);
        EXPECT_EQ(info->host, QStringView(c.host).toString()) << s(c.text);
    }
    EXPECT_FALSE(Categorizer::detectURL(u"mailto:someone@example.com"));
    EXPECT_FALSE(Categorizer::detectURL(u"https://exa mple.com"));
    EXPECT_FALSE(Categorizer::detectURL(u"file:///etc/hosts")); // no host
}

TEST(Categorizer, PhoneDigitLimitsDependOnThePlusSign)
{
    // 12 digits: a phone only with "+".
    EXPECT_TRUE(Categorizer::isPhone(u"+49 30 2277 5000")); // 11 digits, international
    EXPECT_TRUE(Categorizer::isPhone(u"+44 20 7946 0958")); // 12 digits with "+"
    EXPECT_FALSE(Categorizer::isPhone(u"0044 20 7946 0958")); // 13 digits without "+"
    EXPECT_FALSE(Categorizer::isPhone(u"253-0000")); // 7 digits, but not a valid number
}

TEST(Categorizer, Predicates)
{
    EXPECT_TRUE(Categorizer::isUUID(u"550E8400-e29b-41d4-A716-446655440000"));
    EXPECT_FALSE(Categorizer::isUUID(u"550e8400e29b41d4a716446655440000"));
    EXPECT_FALSE(Categorizer::isUUID(u"{550e8400-e29b-41d4-a716-44665544000}"));
    EXPECT_FALSE(Categorizer::isUUID(u"550e8400-e29b-41d4-a716-44665544000g"));

    EXPECT_TRUE(Categorizer::isHexIdentifier(u"a1b2c3d"));
    EXPECT_TRUE(Categorizer::isHexIdentifier(u"0xDEADBEEF1"));
    EXPECT_FALSE(Categorizer::isHexIdentifier(u"0XDEADBEEF1")); // only a lower-case x
    EXPECT_FALSE(Categorizer::isHexIdentifier(u"a1b2c3")); // 6 digits
    EXPECT_FALSE(Categorizer::isHexIdentifier(u"1234567")); // no letter
    EXPECT_FALSE(Categorizer::isHexIdentifier(u"abcdefa")); // no digit
    EXPECT_FALSE(Categorizer::isHexIdentifier(QString(129, u'a') + u'1'));

    EXPECT_DOUBLE_EQ(Categorizer::shannonEntropy(u""), 0.0);
    EXPECT_DOUBLE_EQ(Categorizer::shannonEntropy(u"aaaa"), 0.0);
    EXPECT_DOUBLE_EQ(Categorizer::shannonEntropy(u"abab"), 1.0);
    EXPECT_DOUBLE_EQ(Categorizer::shannonEntropy(u"abcd"), 2.0);
    EXPECT_DOUBLE_EQ(Categorizer::shannonEntropy(u"😀😀👍👍"), 1.0); // characters, not code units
    EXPECT_DOUBLE_EQ(Categorizer::shannonEntropy(u"e\u0301e\u0301"), 0.0);

    EXPECT_EQ(Categorizer::secretPrefixes().size(), 19);
}

TEST(ReclassifyContent, TakesTheNewClassificationAndKeepsIdentity)
{
    ClipItem clip
        = Categorizer::classify(QStringLiteral("Hello, world"), QStringLiteral("Notes"), QStringLiteral("notes"));
    clip.customLabel = QStringLiteral("Mine");
    clip.tagIDs = {QUuid::createUuid()};
    clip.recognizedText = QStringLiteral("ocr");
    clip.secret = SecretVerdict{.score = 10, .choice = SecretChoice::secret, .modelVersion = 1};
    const ClipItem before = clip;

    reclassifyContent(clip, QStringLiteral("  https://example.com/release-notes\n"));
    EXPECT_EQ(clip.content, QStringLiteral("  https://example.com/release-notes\n"));
    EXPECT_EQ(clip.renderType, RenderType::link);
    EXPECT_EQ(clip.category, ClipCategory::links);
    EXPECT_EQ(clip.linkTitle, QStringLiteral("Release Notes"));
    EXPECT_EQ(clip.displayValue, QStringLiteral("https://example.com/release-notes"));
    EXPECT_EQ(clip.id, before.id);
    EXPECT_EQ(clip.date, before.date);
    EXPECT_EQ(clip.tagIDs, before.tagIDs);
    EXPECT_EQ(clip.customLabel, before.customLabel);
    EXPECT_EQ(clip.recognizedText, before.recognizedText);
    EXPECT_EQ(clip.sourceAppName, before.sourceAppName);
    EXPECT_EQ(clip.sourceBundleID, before.sourceBundleID);
    // The text changed: a fresh verdict without the old choice.
    ASSERT_TRUE(clip.secret);
    EXPECT_FALSE(clip.secret->choice);
    EXPECT_EQ(clip.secret->modelVersion, 1);
    EXPECT_FALSE(clip.secret->fromOtherDevice);
    EXPECT_FALSE(clip.secret->assessedLater);
    const SecretAssessment expected = SecretModel::assess(
        clip.content.toString(), SecretContext{.renderType = RenderType::link, .sourceBundleID = QStringLiteral("notes")});
    EXPECT_EQ(clip.secret->score, expected.score);
    EXPECT_EQ(clip.secret->kind, expected.kind);
}

TEST(ReclassifyContent, KeepsTheVerdictWhenOnlySurroundingSpaceChanged)
{
    ClipItem clip = Categorizer::classify(QStringLiteral("git status"), {}, {});
    clip.secret = SecretVerdict{.score = 42, .choice = SecretChoice::notSecret, .modelVersion = 1};
    const auto verdict = clip.secret;
    reclassifyContent(clip, QStringLiteral("\n  git status  \n"));
    EXPECT_EQ(clip.content, QStringLiteral("\n  git status  \n"));
    EXPECT_EQ(clip.renderType, RenderType::command);
    EXPECT_EQ(clip.secret, verdict);
}
