#include "settings/HistoryRetention.h"
#include "settings/PrivacyRules.h"
#include "settings/RememberedValues.h"
#include "settings/SettingsFormat.h"
#include "settings/ShortcutRules.h"
#include "settings/TagRules.h"
#include "platform/linux/LiveDesktopServices.h"
#include "platform/sim/SimulatedDesktopServices.h"

#include <gtest/gtest.h>

using namespace gloamer;

namespace {

TEST(SettingsFormatTest, BytesInTheFileStyle)
{
    struct Case {
        qint64 bytes;
        const char* text;
    };
    const Case cases[] = {
        {0, "Zero KB"},
        {1, "1 byte"},
        {999, "999 bytes"},
        {1000, "1 KB"},
        {1499, "1 KB"},
        {1500, "2 KB"},
        {999'499, "999 KB"},
        {999'500, "1 MB"}, // never "1000 KB"
        {1'234'567, "1.2 MB"},
        {12'000'000, "12 MB"},
        {12'040'000, "12 MB"},
        {1'234'567'890, "1.23 GB"},
        {2'500'000'000, "2.5 GB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SettingsFormat::bytes(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
}

TEST(SettingsFormatTest, BuildLineNamesEveryPartAndDashesTheMissingOnes)
{
    EXPECT_EQ(SettingsFormat::buildLine({"0.1.0", "12", "abc1234", "main", "2026-12-14"}),
        QStringLiteral("Gloamer 0.1.0 (12) \u00B7 abc1234 \u00B7 main \u00B7 2026-12-14"));
    EXPECT_EQ(SettingsFormat::buildLine({"0.1.0", "12", {}, {}, {}}),
        QStringLiteral("Gloamer 0.1.0 (12) \u00B7 - \u00B7 - \u00B7 -"));
    EXPECT_EQ(SettingsFormat::buildLine({}), QStringLiteral("Gloamer - (-) \u00B7 - \u00B7 - \u00B7 -"));
}

TEST(HistoryRetentionTest, Labels)
{
    EXPECT_EQ(HistoryRetention::label(14), QStringLiteral("14 days"));
    EXPECT_EQ(HistoryRetention::label(1), QStringLiteral("1 day"));
    EXPECT_EQ(HistoryRetention::label(-3), QStringLiteral("Forever"));
    EXPECT_EQ(HistoryRetention::label(90), QStringLiteral("90 days"));
    EXPECT_EQ(HistoryRetention::shortenLabel(7), QStringLiteral("7 days"));
    EXPECT_EQ(HistoryRetention::shortenLabel(14), QStringLiteral("a shorter window"));
    EXPECT_EQ(HistoryRetention::shortenLabel(std::nullopt), QStringLiteral("a shorter window"));
}

TEST(HistoryRetentionTest, OnlyAShorterWindowThatDeletesClipsAsks)
{
    const QDateTime now = QDateTime::fromSecsSinceEpoch(1'800'000'000, Qt::UTC);
    const auto history = [&](qint64 ageSeconds) {
        ClipItem clip;
        clip.date = now.addSecs(-ageSeconds);
        return QList<ClipItem>{clip};
    };
    using D = HistoryRetention::Decision;
    struct Case {
        int days;
        int current;
        qint64 oldestAge;
        D decision;
    };
    const Case cases[] = {
        {30, 30, 40 * 86400, D::unchanged}, {90, 30, 40 * 86400, D::apply}, // longer
        {0, 30, 40 * 86400, D::apply}, // Forever
        {7, 0, 6 * 86400, D::apply}, // from Forever, nothing older
        {7, 0, 8 * 86400, D::confirm}, // an 8-day clip
        {7, 30, 7 * 86400, D::apply}, // exactly at the cutoff is not older
        {7, 30, 7 * 86400 + 1, D::confirm}, {7, -5, 8 * 86400, D::confirm}, // a negative window counts as Forever
    };
    for (const Case& c : cases)
        EXPECT_EQ(HistoryRetention::decide(c.days, c.current, history(c.oldestAge), now), c.decision)
            << c.days << " from " << c.current;
}

TEST(TagRulesTest, NewTagColourCyclesWithTheNumberOfTags)
{
    EXPECT_EQ(TagRules::newTagColor(0), QStringLiteral("5e9eff"));
    EXPECT_EQ(TagRules::newTagColor(8), QStringLiteral("5e9eff"));
    EXPECT_EQ(TagRules::newTagColor(3), QStringLiteral("ffd60a"));
}

TEST(TagRulesTest, CommittedNameIsTheTrimmedNewName)
{
    EXPECT_EQ(TagRules::committedName(QStringLiteral("  Work  "), QStringLiteral("Work")), std::nullopt);
    EXPECT_EQ(TagRules::committedName(QStringLiteral("   "), QStringLiteral("Work")), std::nullopt);
    EXPECT_EQ(TagRules::committedName(QStringLiteral("Work 2 "), QStringLiteral("Work")), QStringLiteral("Work 2"));
    EXPECT_EQ(TagRules::usageText(1), QStringLiteral("1 clip"));
    EXPECT_EQ(TagRules::usageText(0), QStringLiteral("0 clips"));
}

TEST(PrivacyRulesTest, AddCandidatesFiltersDeduplicatesAndSortsByName)
{
    const auto app = [](std::optional<QString> id, std::optional<QString> name, bool regular = true) {
        return RunningAppInfo{std::move(id), std::move(name), regular};
    };
    const std::vector<RunningAppInfo> running = {
        app(QStringLiteral("z.app"), QStringLiteral("zeta")),
        app(QStringLiteral("a.app"), QStringLiteral("Alpha")),
        app(QStringLiteral("b.app"), std::nullopt), // no name: skipped, blocks nothing
        app(QStringLiteral("b.app"), QStringLiteral("beta")),
        app(QStringLiteral("a.app"), QStringLiteral("Alpha 2")), // the first instance wins
        app(std::nullopt, QStringLiteral("Nameless")),
        app(QStringLiteral("bg.app"), QStringLiteral("Background"), false),
        app(QStringLiteral("com.brackenloft.gloamer"), QStringLiteral("Gloamer")),
        app(QStringLiteral("ignored.app"), QStringLiteral("Ignored")),
    };
    const QList<IgnoredApp> offered = PrivacyRules::addCandidates(
        running, {QStringLiteral("ignored.app")}, QStringLiteral("com.brackenloft.gloamer"));
    const QList<IgnoredApp> expected = {{QStringLiteral("a.app"), QStringLiteral("Alpha")},
        {QStringLiteral("b.app"), QStringLiteral("beta")}, {QStringLiteral("z.app"), QStringLiteral("zeta")}};
    EXPECT_EQ(offered, expected);
    EXPECT_TRUE(PrivacyRules::addCandidates({}, {}, std::nullopt).isEmpty());
}

TEST(ShortcutRulesTest, CaptureTable)
{
    using namespace ShortcutRules;
    const std::vector<KeyChord> others = {{9, 768}, {2, 768}};
    struct Case {
        std::optional<std::uint32_t> keyCode;
        std::uint32_t modifiers;
        CaptureOutcome outcome;
    };
    const Case cases[] = {
        {53, 0, Cancelled{}},
        {53, 256, Accepted{{53, 256}}}, // Command-Escape is a chord
        {0, 0, Rejected{QStringLiteral("Needs a modifier")}},
        {0, 0x10000, Rejected{QStringLiteral("Needs a modifier")}}, // only the four modifier bits count
        {9, 768, Rejected{QStringLiteral("Already used")}},
        {9, 256, Accepted{{9, 256}}}, // same key, other modifiers
        {std::nullopt, 256, Rejected{QStringLiteral("Key not supported")}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(captureOutcome(c.keyCode, c.modifiers, others), c.outcome) << c.keyCode.value_or(999);
    EXPECT_EQ(rejection({53, 0}, others), QStringLiteral("Needs a modifier"));
    EXPECT_EQ(rejection({2, 768}, others), QStringLiteral("Already used"));
    EXPECT_EQ(rejection({2, 256}, others), std::nullopt);
}

RoleValue roleValue(const QString& value, qint64 count, qint64 seconds, QStringList places = {})
{
    return RoleValue{value, count, QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC), places, std::nullopt};
}

FieldSuggestion fieldValue(const QString& value, qint64 count, qint64 seconds)
{
    return FieldSuggestion{value, count, QDateTime::fromSecsSinceEpoch(seconds, Qt::UTC), std::nullopt};
}

TEST(RememberedValuesTest, FieldValuesRankByUsesThenRecencyThenValueThenSignature)
{
    RememberedValues values;
    values.entries[QStringLiteral("sig.b")] = {fieldValue(QStringLiteral("same"), 2, 100)};
    values.entries[QStringLiteral("sig.a")] = {fieldValue(QStringLiteral("same"), 2, 100),
        fieldValue(QStringLiteral("older"), 2, 50), fieldValue(QStringLiteral("most"), 5, 10)};
    values.entries[QStringLiteral("sig.c")] = {fieldValue(QStringLiteral("abc"), 2, 100)};
    const auto rows = values.rows(RememberedValues::Segment::forField, {});
    QStringList order;
    for (const auto& row : rows)
        order << row.value + u'@' + std::get<RememberedValues::FieldSource>(row.source).signature;
    EXPECT_EQ(order, (QStringList{"most@sig.a", "abc@sig.c", "same@sig.a", "same@sig.b", "older@sig.a"}));
    EXPECT_EQ(values.forFieldCount(), 5);
}

TEST(RememberedValuesTest, KindRowsSayWhetherTheValueIsOfferedOnNewSites)
{
    RememberedValues values;
    values.roles[SemanticRole::email] = {roleValue(QStringLiteral("a@b.c"), 1, 10, {QStringLiteral("d1")}),
        roleValue(QStringLiteral("x@y.z"), 2, 5, {QStringLiteral("d1")})};
    values.roles[SemanticRole::givenName] = {roleValue(QStringLiteral("Ann"), 1, 1, {"d1", "d2"})};
    const auto rows = values.rows(RememberedValues::Segment::byKind, {});
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].detail, QStringLiteral("First name \u00B7 offered on new sites"));
    EXPECT_EQ(rows[1].value, QStringLiteral("x@y.z"));
    EXPECT_EQ(rows[1].detail, QStringLiteral("Email \u00B7 offered on new sites"));
    EXPECT_EQ(rows[2].detail, QStringLiteral("Email \u00B7 used in 1 of 2 places"));
    EXPECT_EQ(values.defaultSegment(), RememberedValues::Segment::byKind);
}

TEST(RememberedValuesTest, ValuesOf45CharactersAreCut)
{
    const QString fortyFour(44, u'x');
    EXPECT_EQ(RememberedValues::shortened(fortyFour), fortyFour);
    EXPECT_EQ(RememberedValues::shortened(fortyFour + u'y'), fortyFour + QChar(0x2026));
    EXPECT_EQ(RememberedValues::usesText(1), QStringLiteral("1 use"));
    EXPECT_EQ(RememberedValues::usesText(3), QStringLiteral("3 uses"));
}

TEST(RememberedValuesTest, ValuesAreCutByCharactersAsTheUserSeesThem)
{
    const auto times = [](const QString& character, int n) { return character.repeated(n); };
    const QString grin = QStringLiteral("\U0001F600"); // two UTF-16 units
    const QString thumb = QStringLiteral("\U0001F44D\U0001F3FD"); // with a skin tone: four units
    const QString accented = QStringLiteral("e\u0301"); // decomposed: two units
    const struct {
        const char* name;
        QString value;
        QString shown;
    } cases[] = {
        {"44_emoji_whole", times(grin, 44), times(grin, 44)},
        {"45_emoji_cut_after_44", times(grin, 45), times(grin, 44) + QChar(0x2026)},
        {"44_decomposed_letters_whole", times(accented, 44), times(accented, 44)},
        {"cut_never_splits_an_emoji", QString(43, u'x') + thumb + u'y', QString(43, u'x') + thumb + QChar(0x2026)},
        {"emoji_past_the_cut_dropped_whole", QString(44, u'x') + grin, QString(44, u'x') + QChar(0x2026)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RememberedValues::shortened(c.value), c.shown) << c.name;
}

TEST(DesktopServicesTest, AccessibilitySettingsByDesktopWhenInstalled)
{
    const auto all = [](const QString&) { return true; };
    const auto none = [](const QString&) { return false; };
    EXPECT_EQ(LiveDesktopServices::accessibilitySettingsCommand(QStringLiteral("ubuntu:GNOME"), all),
        (QStringList{"gnome-control-center", "universal-access"}));
    EXPECT_EQ(LiveDesktopServices::accessibilitySettingsCommand(QStringLiteral("KDE"), all),
        (QStringList{"systemsettings", "kcm_access"}));
    EXPECT_EQ(LiveDesktopServices::accessibilitySettingsCommand(QStringLiteral("XFCE"), all),
        (QStringList{"xfce4-accessibility-settings"}));
    EXPECT_EQ(LiveDesktopServices::accessibilitySettingsCommand(QStringLiteral("MATE"), all),
        (QStringList{"mate-at-properties"}));
    EXPECT_EQ(LiveDesktopServices::accessibilitySettingsCommand(QStringLiteral("GNOME"), none), std::nullopt);
    EXPECT_EQ(LiveDesktopServices::accessibilitySettingsCommand(QString(), all), std::nullopt);
}

TEST(DesktopServicesTest, OnlyWebLinksOpen)
{
    SimulatedDesktopServices desktop;
    EXPECT_TRUE(desktop.openURL(QUrl(QStringLiteral("https://example.com/a"))));
    EXPECT_TRUE(desktop.openURL(QUrl(QStringLiteral("HTTP://example.com"))));
    EXPECT_FALSE(desktop.openURL(QUrl(QStringLiteral("file:///etc/passwd"))));
    EXPECT_FALSE(desktop.openURL(QUrl(QStringLiteral("javascript:alert(1)"))));
    EXPECT_FALSE(desktop.openURL(QUrl(QStringLiteral("https://"))));
    EXPECT_EQ(desktop.opened.size(), 2);
}

} // namespace
