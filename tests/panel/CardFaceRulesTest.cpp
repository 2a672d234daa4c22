#include <gtest/gtest.h>

#include "panel/CardFaceRules.h"
#include "panel/PanelTestWorld.h"

using namespace gloamer;
using namespace gloamer::test;
using namespace std::chrono_literals;
using CardFaceRules::MenuEntry;

namespace {

SecretVerdict scored(int score)
{
    SecretVerdict v;
    v.score = score;
    v.kind = score >= 60 ? SecretKind::token : SecretKind::none;
    v.modelVersion = 1;
    return v;
}

ClipItem ofType(RenderType type, std::optional<int> score = std::nullopt)
{
    ClipItem item = clip("value");
    item.renderType = type;
    if (score)
        item.secret = scored(*score);
    return item;
}

TEST(CardFaceRulesTest, RelativeShort)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    struct Case {
        double secondsAgo;
        const char* text;
    };
    const Case cases[] = {
        {9.9, "just now"}, {10, "10s ago"}, {59.9, "59s ago"}, {60, "1 min ago"}, {3599, "59 min ago"},
        {3600, "1 hr ago"}, {86399, "23 hr ago"}, {86400, "yesterday"}, {172800, "2 days ago"},
        {-3600, "just now"}, // a date in the future
    };
    for (const Case& c : cases)
        EXPECT_EQ(CardFaceRules::relativeShort(now.addMSecs(qint64(-c.secondsAgo * 1000)), now), c.text)
            << c.secondsAgo;
}

TEST(CardFaceRulesTest, LineLimits)
{
    ClipItem address = ofType(RenderType::address);
    ClipItem keyClip = ofType(RenderType::key); // masked by render type alone
    struct Case {
        const char* name;
        ClipItem item;
        bool reveal;
        bool extraRow;
        int limit;
    };
    const Case cases[] = {
        {"text", ofType(RenderType::text), false, false, 6},
        {"text with chips", ofType(RenderType::text), false, true, 4},
        {"command", ofType(RenderType::command), false, false, 6},
        {"address", address, false, false, 4},
        {"address with chips", address, false, true, 3},
        {"link", ofType(RenderType::link), false, true, 2},
        {"number", ofType(RenderType::number), false, false, 1},
        {"email", ofType(RenderType::email), false, false, 1},
        {"image", ofType(RenderType::image), false, false, 1},
        {"masked hidden", ofType(RenderType::text, 70), false, false, 1},
        {"masked revealed", ofType(RenderType::text, 70), true, false, 6},
        {"masked revealed with chips", ofType(RenderType::email, 95), true, true, 4},
        {"suspect text stays text", ofType(RenderType::text, 40), false, false, 6},
        {"unscored key hidden", keyClip, false, false, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CardFaceRules::lineLimit(c.item, c.reveal, c.extraRow), c.limit) << c.name;
}

TEST(CardFaceRulesTest, FieldLineAndChipRow)
{
    EXPECT_EQ(CardFaceRules::fieldLine(true, QStringLiteral("  Email \n")), QStringLiteral("For Email"));
    EXPECT_EQ(CardFaceRules::fieldLine(true, QStringLiteral("   ")), std::nullopt);
    EXPECT_EQ(CardFaceRules::fieldLine(false, QStringLiteral("Email")), std::nullopt);

    const Tag a{QUuid::createUuid(), "A", "5e9eff"};
    const Tag b{QUuid::createUuid(), "B", "ff6482"};
    ClipItem item = clip("x");
    item.tagIDs = {b.id, QUuid::createUuid(), a.id};
    const QList<Tag> tags = CardFaceRules::tagList(item, {a, b});
    EXPECT_EQ(tags, (QList<Tag>{b, a})); // the clip's order; unknown ids skipped
    EXPECT_TRUE(CardFaceRules::showsChipRow(false, tags));
    EXPECT_FALSE(CardFaceRules::showsChipRow(true, tags)); // a suggestion never shows chips
}

TEST(CardFaceRulesTest, MenuEntriesPerClipKind)
{
    const QList<MenuEntry> head{MenuEntry::paste, MenuEntry::copy};
    const QList<MenuEntry> middle{MenuEntry::separator, MenuEntry::tags, MenuEntry::separator};
    ClipItem scanned = ofType(RenderType::image);
    scanned.recognizedText = QStringLiteral("words");
    ClipItem blankScan = ofType(RenderType::text);
    blankScan.recognizedText = QString();
    struct Case {
        const char* name;
        ClipItem item;
        QList<MenuEntry> entries;
    };
    const Case cases[] = {
        {"text", ofType(RenderType::text),
            head + middle + QList{MenuEntry::edit, MenuEntry::markSecret, MenuEntry::remove}},
        {"text with empty recognised text", blankScan,
            head + middle + QList{MenuEntry::edit, MenuEntry::markSecret, MenuEntry::remove}},
        {"image with text", scanned,
            QList{MenuEntry::paste, MenuEntry::copy, MenuEntry::copyText} + middle + QList{MenuEntry::remove}},
        {"masked secret", ofType(RenderType::text, 75),
            head + middle + QList{MenuEntry::edit, MenuEntry::notSecret, MenuEntry::remove}},
        {"masked only as a key", ofType(RenderType::key),
            head + middle + QList{MenuEntry::edit, MenuEntry::notSecret, MenuEntry::remove}},
        {"suspect", ofType(RenderType::text, 35),
            head + middle + QList{MenuEntry::edit, MenuEntry::markSecret, MenuEntry::remove}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CardFaceRules::menuEntries(c.item), c.entries) << c.name;
    EXPECT_EQ(
        CardFaceRules::suggestionMenuEntries(), (QList{MenuEntry::paste, MenuEntry::separator, MenuEntry::remove}));
}

TEST(CardFaceRulesTest, NotSecretControlOnlyWhenHoveredOrSelected)
{
    struct Case {
        ClipItem item;
        bool suggestion, hovered, selected, offered;
    };
    const ClipItem masked = ofType(RenderType::text, 70);
    const Case cases[] = {
        {masked, false, false, false, false},
        {masked, false, true, false, true},
        {masked, false, false, true, true},
        {masked, true, true, true, false},
        {ofType(RenderType::text, 40), false, true, true, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CardFaceRules::offersNotSecret(c.item, c.suggestion, c.hovered, c.selected), c.offered);
}

TEST(CardFaceRulesTest, NewTagNamesAreTrimmed)
{
    EXPECT_EQ(CardFaceRules::newTagName(QStringLiteral("  Work \n")), QStringLiteral("Work"));
    EXPECT_EQ(CardFaceRules::newTagName(QStringLiteral(" \t ")), std::nullopt);
}

TEST(CardFaceRulesTest, ClicksSelectThenActivateWithinTheInterval)
{
    using CardFaceRules::TapOutcome;
    struct Case {
        const char* name;
        std::vector<std::chrono::milliseconds> at;
        bool editingOnSecond;
        std::vector<TapOutcome> outcomes;
    };
    const Case cases[] = {
        {"0.3 s apart", {0ms, 300ms, 600ms}, false, {TapOutcome::select, TapOutcome::activate, TapOutcome::select}},
        {"further apart", {0ms, 600ms}, false, {TapOutcome::select, TapOutcome::select}},
        {"exactly the interval", {0ms, 500ms}, false, {TapOutcome::select, TapOutcome::activate}},
        {"while editing", {0ms, 300ms, 400ms}, true, {TapOutcome::select, TapOutcome::none, TapOutcome::activate}},
    };
    for (const Case& c : cases) {
        CardFaceRules::TapState state;
        for (size_t i = 0; i < c.at.size(); ++i)
            EXPECT_EQ(CardFaceRules::tap(state, c.at[i], 500ms, c.editingOnSecond && i == 1), c.outcomes[i])
                << c.name << " click " << i;
    }
}

} // namespace
