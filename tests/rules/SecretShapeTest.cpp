#include "rules/SecretHeuristic.h"
#include "rules/SecretModel.h"

#include <gtest/gtest.h>

using namespace gloamer;

TEST(SecretShapeTest, KnownNonSecrets)
{
    const struct Case {
        QString text;
        bool expected;
    } cases[] = {
        {"#1a2b3c", true},
        {"#fff", true},
        {"#12345", false},
        {"/usr/local/bin", true},
        {"~/Documents/notes", true},
        {"C:\\Program\\Gloamer\\bin", true},
        {"/tmp/a+b", false},
        {"/x7/q9", false},
        {"2024-05-01", true},
        {"2024-05-01T12:30:00Z", true},
        {"2024-05-01T12:30:00.125+02:00", true},
        {"v1.2.3-beta.1", true},
        {"10.4", true},
        {"DE89 3704 0044 0532 0130 00", true},
        {"DE89370400440532013000", true},
        {"GB82 WEST 1234 5698 7654 32", true},
        {"DE88 3704 0044 0532 0130 00", false},
        {"1Z999AA10123456784", true},
        {"1Z999AA1012345678", false},
        {"EE123456789CN", true},
        {"Xq7mK2pLw9Rt4vBn8cZs", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SecretModel::isKnownNonSecret(c.text), c.expected) << c.text.toStdString();
}

TEST(SecretShapeTest, OpaqueIdentifiers)
{
    const struct Case {
        QString text;
        bool expected;
    } cases[] = {
        {"123e4567-e89b-12d3-a456-426614174000", true},
        {"da39a3ee5e6b4b0d3255bfef95601890afd80709", true},
        {"DATA:image/png;base64,iVBORw0KGgo=", true},
        {"/9j/4AAQSkZJRgABAQ EASABIAAD", true},
        {"R0lGODlhAQABAIAAAP", true},
        {QString(300, u'A') + "==", true},
        {QString(300, u'A') + "===", false},
        {QString(200, u'A'), false},
        {"Xq7mK2pLw9Rt4vBn8cZs", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SecretModel::isOpaqueIdentifier(c.text), c.expected) << c.text.left(40).toStdString();
}

TEST(SecretShapeTest, ShapeScoreGatesAndPoints)
{
    const SecretContext none;
    auto shape = [&](const QString& text, RenderType type = RenderType::text) {
        return SecretModel::shapeScore(text, text.toLower(), type, none);
    };
    EXPECT_EQ(shape("Xq7mK2p"), std::nullopt); // 7 characters
    EXPECT_EQ(shape("Xq7mK2p Lw9Rt4"), std::nullopt); // white space
    EXPECT_EQ(shape("1234567890123"), std::nullopt); // digits only
    EXPECT_EQ(shape(QString(257, u'a')), std::nullopt); // too long
    EXPECT_EQ(shape("Xq7mK2pLw9Rt4vBn8cZs", RenderType::link), std::nullopt);
    EXPECT_EQ(shape("Xq7mK2pLw9Rt4vBn8cZs", RenderType::number), 85);
    EXPECT_EQ(shape("Xq7mK2pLw9Rt4vBn8cZs"), 85);
    // Separators are not symbols: this has three classes, not four, and reads as no words.
    EXPECT_EQ(shape("Xq7m-K2pL.w9Rt_4vBn"), 85);
    EXPECT_EQ(shape("Xq7m!K2pL#w9Rt_4vBn"), 105);
    // A password word adds ten; a readable name takes forty.
    EXPECT_EQ(shape("k3m9x2p7q4w8z5passr"), 85);
    EXPECT_LT(*shape("getUserNames"), 60);
    EXPECT_LT(*shape("com.example.my_app"), 60);
    EXPECT_LT(*shape("MAX_RETRY_COUNT"), 60);

    // Accented letters count as letters, each one character.
    EXPECT_EQ(shape(QStringLiteral("e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301e\u0301")), std::nullopt);
}

// A character is numeric when it has a Unicode numeric type (CJK numerals included) and a letter
// when it is alphabetic (circled letters included), judged by its first scalar.
TEST(SecretShapeTest, NumeralsAndLettersBeyondTheirGeneralCategory)
{
    const SecretContext none;
    const QString cjkNumerals = QStringLiteral("\u4E00\u4E8C\u4E09\u56DB\u4E94\u516D\u4E03\u516B");
    EXPECT_EQ(SecretModel::shapeScore(cjkNumerals, cjkNumerals, RenderType::text, none), std::nullopt);
    EXPECT_FALSE(SecretModel::isAssignedSecretValue(cjkNumerals, u"token", QStringView(u"token")));
    EXPECT_TRUE(SecretModel::letterFollowsDigit(QStringLiteral("\u4E09a")));
    EXPECT_TRUE(SecretModel::letterFollowsDigit(QStringLiteral("7\u24B6")));
    // A circled capital letter is an upper-case letter, not a symbol.
    EXPECT_EQ(SecretHeuristic::characterClasses(QStringLiteral("\u24B6")), 1);
    EXPECT_TRUE(SecretHeuristic::isReadableSlug(QStringLiteral("\u24D0\u24D1\u24D2-\u24D3\u24D4\u24D5"), u"-"));
}

TEST(SecretShapeTest, MarkerRules)
{
    using SecretHeuristic::legacyRulesPastKeyMaterial;
    auto legacy = [](const QString& text, RenderType type = RenderType::text) {
        return legacyRulesPastKeyMaterial(text, text.toLower(), type);
    };
    EXPECT_TRUE(legacy("set CLIENT_SECRET in the file", RenderType::link));
    EXPECT_TRUE(legacy("xoxb-is a slack prefix", RenderType::address));
    EXPECT_TRUE(legacy("Xq7mK2pLw9Rt4vBn8cZs"));
    EXPECT_TRUE(legacy("Xq7mK2pLw9Rt4vBn8cZs", RenderType::command));
    EXPECT_FALSE(legacy("Xq7mK2pLw9Rt4vBn8cZs", RenderType::email));
    EXPECT_FALSE(legacy("Xq7mK2pLw9R")); // 11 characters
    EXPECT_FALSE(legacy("k3m9x2p7q4w8z5r6t1y0")); // two classes
    EXPECT_FALSE(legacy("Hello-World-2024")); // readable slug
    EXPECT_FALSE(legacy("Aa1Aa1Aa1Aa1Aa1")); // low entropy

    EXPECT_EQ(SecretHeuristic::characterClasses(u"aB3-"), 4);
    EXPECT_EQ(SecretHeuristic::characterClasses(u"aB3-", u"-"), 3);
    EXPECT_EQ(SecretHeuristic::characterClasses(u""), 0);
    EXPECT_TRUE(SecretHeuristic::isReadableSlug(u"my-long-name", u"-"));
    EXPECT_FALSE(SecretHeuristic::isReadableSlug(u"my-id-x1y", u"-"));
}

TEST(SecretShapeTest, IbanChecksum)
{
    EXPECT_TRUE(SecretModel::isIBAN(u"NL91ABNA0417164300"));
    EXPECT_FALSE(SecretModel::isIBAN(u"NL91ABNA0417164301"));
    EXPECT_FALSE(SecretModel::isIBAN(u"nl91abna0417164300"));
    // The pattern's \d takes check digits of any script; they count by their value.
    EXPECT_TRUE(SecretModel::isIBAN(u"NL\u0669\u0661ABNA0417164300"));
    EXPECT_FALSE(SecretModel::isIBAN(u"NL\u0669\u0662ABNA0417164300"));
    EXPECT_FALSE(SecretModel::isIBAN(QStringLiteral("NL91 ABNA 0417 1643 00") + QString(30, u' ')));
}

TEST(SecretShapeTest, PasswordManagersByBundleOrDesktopId)
{
    for (const char* id : {"com.1password.1password", "com.agilebits.onepassword7", "org.keepassxc.KeePassXC",
             "com.bitwarden.desktop", "com.markmcguill.strongbox.mac", "me.proton.pass.electron", "1password",
             "bitwarden", "enpass", "proton-pass", "keepassxc", "keepass2", "org.gnome.seahorse.Application",
             "seahorse", "org.kde.kwalletmanager5", "kwalletmanager", "org.gnome.World.Secrets"})
        EXPECT_TRUE(SecretModel::isPasswordManager(QString::fromUtf8(id))) << id;
    for (const char* id : {"firefox", "org.gnome.Terminal", "", "keepassxc.org"})
        EXPECT_FALSE(SecretModel::isPasswordManager(QString::fromUtf8(id))) << id;
}

// Han, Kana, Hangul and Thai have no case, and their sentences run on without spaces: a sentence of
// sixteen distinct ideographs is language, not a random token, and earns no shape points.
TEST(SecretShapeTest, ScriptsWithoutCaseEarnNoShapePoints)
{
    const SecretContext none;
    auto shape
        = [&](const QString& text) { return SecretModel::shapeScore(text, text.toLower(), RenderType::text, none); };
    const QString sentences[] = {
        QStringLiteral("请在明天下午三点前提交季度报告。谢谢！"),
        QStringLiteral("我们明天下午三点在公司会议室开会讨论预算"),
        QStringLiteral("東京駅の八重洲口で午後三時に待ち合わせしましょう"),
        QStringLiteral("내일오후세시에회의실에서만나요감사합니다"),
        QStringLiteral("พรุ่งนี้บ่ายสามโมงเราจะประชุมที่ห้องใหญ่นะครับ"),
    };
    for (const QString& sentence : sentences) {
        SCOPED_TRACE(sentence.toStdString());
        EXPECT_EQ(shape(sentence), std::nullopt);
        EXPECT_EQ(SecretModel::assess(sentence, none), (SecretAssessment{0, SecretKind::none}));
    }

    // Mixed text: the caseless letters count for nothing, and what else it holds is judged as if it
    // had been copied alone.
    const struct {
        QString text;
        std::optional<int> score;
    } mixed[] = {
        {QStringLiteral("Xq7mK2pLw9Rt4vBn8cZs密码"), shape(QStringLiteral("Xq7mK2pLw9Rt4vBn8cZs"))},
        {QStringLiteral("密码是Xq7mK2pLw9Rt4vBn8cZs"), 85},
        {QStringLiteral("パスワードはXq7mK2p"), std::nullopt}, // seven characters left
        {QStringLiteral("가9나3다7라1마5바2사8아4"), std::nullopt}, // digits left
        {QStringLiteral("2024年3月15日下午3点开会"), std::nullopt},
        {QStringLiteral("ประชุม9โมง"), std::nullopt},
    };
    for (const auto& c : mixed)
        EXPECT_EQ(shape(c.text), c.score) << c.text.toStdString();
}

// Tokens of Latin letters, digits, Base64 and hexadecimal keep the scores and verdicts they had.
TEST(SecretShapeTest, LatinDigitBase64AndHexTokensKeepTheirScores)
{
    const SecretContext none;
    const struct {
        QString text;
        std::optional<int> shape;
        SecretAssessment assessed;
    } cases[] = {
        {"AKIAQ7XK2MZP4W9RLT3B", 75, {95, SecretKind::providerToken}},
        {"ghp_4fK9qL2mZx7RtV1bN8cW3yH6pJ0sD5gE2aQu", 85, {95, SecretKind::providerToken}},
        {"q9Vh3Zk2Lr8Tw1Yx5Nb7Mc4Pd6Qf0Gs+Ja/KeUo=", 105, {60, SecretKind::token}},
        {"c2VjcmV0LXZhbHVlLWZvci10ZXN0aW5n", 75, {60, SecretKind::token}},
        {"Xq7mK2pLw9Rt4vBn8cZs", 85, {85, SecretKind::password}},
        {"9f86d081884c7d659a2feaa0c55ad015", 55, {40, SecretKind::opaqueIdentifier}},
        {"3fa9c07be1d2e84b", 75, {40, SecretKind::opaqueIdentifier}},
        {"k3m9x2p7q4w8z5passr", 85, {85, SecretKind::password}},
        {"getUserNames", 5, {0, SecretKind::none}},
        // Letters with case beyond ASCII are judged as before.
        {QStringLiteral("Ärger9Übermut7Öl2ß"), 85, {85, SecretKind::password}},
        {QStringLiteral("Пароль7ЯкорьЖ9зв"), 85, {85, SecretKind::password}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(SecretModel::shapeScore(c.text, c.text.toLower(), RenderType::text, none), c.shape);
        EXPECT_EQ(SecretModel::assess(c.text, none), c.assessed);
    }
}
