#include "rules/BIP39Words.h"
#include "rules/SecretModel.h"

#include <gtest/gtest.h>

#include <QStringList>

#include <random>
#include <thread>

using namespace gloamer;

namespace {

// Token-like test values are assembled at run time so that no credential-shaped literal sits in
// the source.
QString token(QStringView prefix, qsizetype length)
{
    static const QString alphabet = QStringLiteral("Zx8vQ2mN7pL4rT9wK3sYb6Hc1Jd5Fg0");
    QString out = prefix.toString();
    for (qsizetype i = 0; i < length; ++i)
        out += alphabet[i % alphabet.size()];
    return out;
}

SecretContext contextOf(RenderType type, bool fromOtherDevice = false, std::optional<QString> bundleID = std::nullopt)
{
    SecretContext context;
    context.renderType = type;
    context.fromOtherDevice = fromOtherDevice;
    context.sourceBundleID = std::move(bundleID);
    return context;
}

const SecretContext kAsText = contextOf(RenderType::text);

QString words(qsizetype count, QStringView separator = u" ")
{
    const auto& list = BIP39Words::english();
    QStringList picked;
    for (qsizetype i = 0; i < count; ++i)
        picked.push_back(list[std::size_t(i * 37 % 2048)]);
    return picked.join(separator);
}

std::string describe(const SecretAssessment& a)
{
    return std::to_string(a.score) + " " + std::string(secretKindName(a.kind));
}

struct Case {
    const char* name;
    QString text;
    SecretAssessment expected;
};

void expectAssessments(const std::vector<Case>& cases, const SecretContext& context = kAsText)
{
    for (const Case& c : cases) {
        const SecretAssessment got = SecretModel::assess(c.text, context);
        EXPECT_EQ(got, c.expected) << c.name << ": got " << describe(got);
    }
}

// Only the kind matters: the text must not be recognised as this definite format.
void expectNotKind(const std::vector<std::pair<const char*, QString>>& cases, SecretKind kind)
{
    for (const auto& [name, text] : cases) {
        const SecretAssessment got = SecretModel::assess(text, kAsText);
        EXPECT_NE(got.kind, kind) << name << ": got " << describe(got);
    }
}

const QString kPem = QStringLiteral("-----BEGIN RSA PRIVATE KEY-----\nMIIEowIBAAKCAQEAu1SU1LfVLPHCozMxH2Mo\n"
                                    "-----END RSA PRIVATE KEY-----");

} // namespace

TEST(SecretModelTest, WordListIsTheBip39EnglishList)
{
    const auto& list = BIP39Words::english();
    ASSERT_EQ(list.size(), 2048u);
    EXPECT_EQ(list.front(), u"abandon");
    EXPECT_EQ(list.back(), u"zoo");
    EXPECT_TRUE(BIP39Words::contains(u"zebra"));
    EXPECT_FALSE(BIP39Words::contains(u"Zebra"));
    EXPECT_FALSE(BIP39Words::contains(u"zebras"));
}

TEST(SecretModelTest, EmptyAndBlankTextScoreNothing)
{
    expectAssessments({
        {"empty", QString(), {0, SecretKind::none}},
        {"blank", QStringLiteral(" \n\t\r\n  "), {0, SecretKind::none}},
    });
}

TEST(SecretModelTest, DefiniteFormats)
{
    expectAssessments({
        {"private key", kPem, {100, SecretKind::privateKey}},
        {"private key inside other text", "config:\n" + kPem + "\nend", {100, SecretKind::privateKey}},
        {"openssh private key", QStringLiteral("-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXk\n"),
            {100, SecretKind::privateKey}},
        {"12 words", words(12), {100, SecretKind::seedPhrase}},
        {"12 words on lines with runs of spaces", words(12, u"  \n "), {100, SecretKind::seedPhrase}},
        {"24 words", words(24), {100, SecretKind::seedPhrase}},
        {"jwt", QStringLiteral("eyJhbGciOiJIUzI1NiJ9.eyJzdWIiOiIxMjM0NTY3ODkwIn0.") + token(u"", 24),
            {95, SecretKind::jwt}},
        {"vendor prefix with 16 characters", token(u"ghp_", 16), {95, SecretKind::providerToken}},
        {"vendor token inside a sentence", "use " + token(u"glpat-", 20) + " here", {95, SecretKind::providerToken}},
        {"longer prefix of a shorter one", token(u"sk-proj-", 40), {95, SecretKind::providerToken}},
        {"aws access key id", "id " + QStringLiteral("AKIA") + QStringLiteral("ABCDEFGH23456789") + " end",
            {95, SecretKind::providerToken}},
        {"credential url", QStringLiteral("postgres://admin:s3cretPass@db.example.com:5432/app"),
            {95, SecretKind::credentialURL}},
        {"otpauth uri", QStringLiteral("otpauth://totp/Example:alice@example.com?secret=JBSWY3DPEHPK3PXP&issuer=Ex"),
            {95, SecretKind::totpSeed}},
        {"bearer", "Authorization: Bearer " + token(u"", 16), {90, SecretKind::bearerToken}},
        {"bearer in upper case", "BEARER " + token(u"", 16), {90, SecretKind::bearerToken}},
        {"basic auth", QStringLiteral("Authorization: Basic dXNlcjpwYXNz"), {90, SecretKind::bearerToken}},
        {"generated password", QStringLiteral("abcDef-gh1jkl-mnopqr"), {80, SecretKind::appleGeneratedPassword}},
        {"assignment", "export API_KEY=" + token(u"", 20), {75, SecretKind::assignment}},
        {"totp seed in groups", QStringLiteral("JBSW Y3DP EHPK 3PXP JBSW Y3DP EHPK 3PXP"), {75, SecretKind::totpSeed}},
        {"totp seed of 16", QStringLiteral("JBSWY3DPEHPK3PXP"), {75, SecretKind::totpSeed}},
    });
}

TEST(SecretModelTest, NearMissesOfDefiniteFormats)
{
    QString capitalised = words(12);
    capitalised[0] = capitalised[0].toUpper();
    expectNotKind(
        {{"public key", QStringLiteral("-----BEGIN PUBLIC KEY-----\nMIIBIjANBgkqhkiG9w0B\n-----END PUBLIC KEY-----")},
            {"certificate", QStringLiteral("-----BEGIN CERTIFICATE-----\nMIIBIjANBgkqhkiG9w0B\n")}},
        SecretKind::privateKey);
    expectNotKind({{"11 words", words(11)}, {"13 words", words(13)}, {"capitalised word", capitalised},
                      {"word not in the list", words(11) + " zebras"}},
        SecretKind::seedPhrase);
    expectNotKind(
        {{"eyJ only in another case", QStringLiteral("EYJhbGciOiJIUzI1NiJ9.EYJzdWIiOiIxMjM0NTY3ODkwIn0.abcdefghijkl")}},
        SecretKind::jwt);
    expectNotKind({{"15 characters after the prefix", token(u"ghp_", 15)},
                      {"prefix after a letter", token(u"xghp_", 20)}, {"prefix after a hyphen", token(u"my-ghp_", 20)},
                      {"aws id glued to a letter after", QStringLiteral("AKIAABCDEFGH23456789X")},
                      {"aws id glued to a digit before", QStringLiteral("9AKIAABCDEFGH23456789")}},
        SecretKind::providerToken);
    expectNotKind({{"only a user", QStringLiteral("https://alice@example.com/path")},
                      {"scheme without a letter", QStringLiteral("12://user:pass@host")}},
        SecretKind::credentialURL);
    expectNotKind({{"otpauth without secret", QStringLiteral("otpauth://totp/Example?issuer=Example")},
                      {"secret after a space", QStringLiteral("otpauth://totp/Example?issuer=x &secret=JBSWY3DP")}},
        SecretKind::totpSeed);
    expectNotKind({{"bearer with 15 characters", "Bearer " + token(u"", 15)},
                      {"basic with 7 characters", QStringLiteral("Authorization: Basic dXNlcjp")}},
        SecretKind::bearerToken);
    expectNotKind(
        {{"no digit or capital", QStringLiteral("abcdef-ghijkl-mnopqr")}}, SecretKind::appleGeneratedPassword);
    expectNotKind({{"lower-case base32", QStringLiteral("jbsw y3dp ehpk 3pxp jbsw y3dp ehpk 3pxp")},
                      {"double space", QStringLiteral("JBSW  Y3DP EHPK 3PXP")}},
        SecretKind::totpSeed);
}

TEST(SecretModelTest, ScoresOnlyTheFirst65536Characters)
{
    const QString filler = QString(70000, u'x') + u' ';
    EXPECT_NE(SecretModel::assess(filler + kPem).kind, SecretKind::privateKey);
    EXPECT_EQ(SecretModel::assess(kPem + u'\n' + filler).kind, SecretKind::privateKey);

    // The cut counts characters, not bytes: 40,000 two-byte letters are over the byte limit but
    // under the character limit, so a key after them is still found.
    EXPECT_EQ(SecretModel::assess(QString(40000, QChar(0x00E9)) + u'\n' + kPem).kind, SecretKind::privateKey);
    // 60,000 letters each with a combining accent are 60,000 characters of two code units.
    QString accented;
    for (int i = 0; i < 60000; ++i)
        accented += QStringLiteral("e\u0301");
    EXPECT_EQ(SecretModel::assess(accented + u'\n' + kPem).kind, SecretKind::privateKey);
    EXPECT_NE(SecretModel::assess(accented + QString(6000, u'x') + u' ' + kPem).kind, SecretKind::privateKey);
}

TEST(SecretModelTest, ShapeDecidesSingleTokens)
{
    const QString mixed20 = QStringLiteral("Xq7mK2pLw9Rt4vBn8cZs"); // 3 classes, all distinct
    const QString mixed30 = QStringLiteral("Xq7mK2pLw9Rt4vBn8cZs3hJd6fGy5W");
    const QString lower20 = QStringLiteral("k3m9x2p7q4w8z5r6t1y0"); // 2 classes
    const QString lower30 = lower20 + QStringLiteral("abcdefghij");
    expectAssessments({
        {"random 20 characters", mixed20, {85, SecretKind::password}},
        {"random 30 characters", mixed30, {85, SecretKind::token}},
        {"shape 75 at 20 characters", lower20, {75, SecretKind::password}},
        {"shape 75 at 30 characters", lower30, {75, SecretKind::token}},
        {"camel-case identifier", QStringLiteral("getUserNames"), {0, SecretKind::none}},
    });
    expectAssessments({{"from a password manager", mixed20, {100, SecretKind::password}}},
        contextOf(RenderType::text, false, QStringLiteral("org.KeePassXC.KeePassXC")));
    expectAssessments(
        {{"from another device", mixed20, {100, SecretKind::password}}}, contextOf(RenderType::text, true));
    expectAssessments({{"from a terminal", mixed20, {95, SecretKind::password}}},
        contextOf(RenderType::text, false, QStringLiteral("com.apple.Terminal")));
}

TEST(SecretModelTest, RuleScoreAndCaps)
{
    const SecretContext asKey = contextOf(RenderType::key);
    expectAssessments(
        {{"key render type", QStringLiteral("some opaque key text"), {60, SecretKind::token}},
            {"harmless form held at 40", QStringLiteral("2024-05-01T12:30:00Z"), {40, SecretKind::none}},
            {"opaque id", QStringLiteral("123e4567-e89b-12d3-a456-426614174000"), {40, SecretKind::opaqueIdentifier}}},
        asKey);
    expectAssessments({
        {"marker in a path is harmless", QStringLiteral("/home/me/api_key/notes"), {40, SecretKind::none}},
        {"eyJ without a token", QStringLiteral("prefix eyJ and words"), {40, SecretKind::marker}},
        {"credential marker in prose", QStringLiteral("the password: is on the fridge"), {40, SecretKind::marker}},
        {"uuid", QStringLiteral("123e4567-e89b-12d3-a456-426614174000"), {40, SecretKind::opaqueIdentifier}},
        {"sha-1", QStringLiteral("da39a3ee5e6b4b0d3255bfef95601890afd80709"), {40, SecretKind::opaqueIdentifier}},
        {"data uri", QStringLiteral("data:text/plain;base64,SGVsbG8sIFdvcmxkIQ=="), {40, SecretKind::opaqueIdentifier}},
        {"png base64",
            QStringLiteral(
                "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg=="),
            {40, SecretKind::opaqueIdentifier}},
        {"base64 blob of 300", token(u"", 300), {40, SecretKind::opaqueIdentifier}},
        {"iban", QStringLiteral("DE89 3704 0044 0532 0130 00"), {0, SecretKind::none}},
        {"ups parcel", QStringLiteral("1Z999AA10123456784"), {0, SecretKind::none}},
        {"plain prose", QStringLiteral("Meet me at the station at five."), {0, SecretKind::none}},
    });
    // Under 257 characters a Base64 run is judged by its shape instead.
    EXPECT_NE(SecretModel::assess(token(u"", 200), kAsText).kind, SecretKind::opaqueIdentifier);
}

TEST(SecretModelTest, ClassifiesTheTextItselfWithoutARenderType)
{
    // A 16-character prefixed key is a key to the classifier; with 15 it is not, and the rules fall
    // back to the vendor marker.
    EXPECT_EQ(SecretModel::assess(QStringLiteral("hello world")), (SecretAssessment{0, SecretKind::none}));
    EXPECT_GE(SecretModel::assess(token(u"sk_live_", 8)).score, 40);
    EXPECT_EQ(
        SecretModel::assess(QStringLiteral("123e4567-e89b-12d3-a456-426614174000")).kind, SecretKind::opaqueIdentifier);
}

TEST(SecretModelTest, VendorPrefixTableExtendsTheClassifierKeyPrefixes)
{
    const QStringList& prefixes = SecretModel::providerPrefixes();
    ASSERT_EQ(prefixes.size(), 26);
    const QStringList fromClassifier = {"sk_live_", "sk_test_", "pk_live_", "pk_test_", "sk-", "ghp_", "gho_",
        "github_pat_", "glpat-", "hf_", "npm_", "xox", "AIza", "ya29.", "shpat_"};
    EXPECT_EQ(prefixes.mid(0, 15), fromClassifier);
    EXPECT_EQ(SecretModel::awsAccessKeyPrefixes(), (QStringList{"AKIA", "ASIA"}));
    // Every row is recognised with 16 token characters after it.
    for (const QString& prefix : prefixes)
        EXPECT_EQ(SecretModel::assess(token(prefix, 16), kAsText), (SecretAssessment{95, SecretKind::providerToken}))
            << prefix.toStdString();
}

TEST(SecretModelTest, ConcurrentAssessmentsAgreeWithSerialOnes)
{
    const std::vector<QString> texts = {kPem, words(12), token(u"ghp_", 30), "export API_KEY=" + token(u"", 20),
        QStringLiteral("Xq7mK2pLw9Rt4vBn8cZs"), QStringLiteral("hello world"),
        QStringLiteral("123e4567-e89b-12d3-a456-426614174000"),
        QStringLiteral("postgres://admin:s3cretPass@db.example.com/app")};
    std::vector<SecretAssessment> serial;
    for (const QString& text : texts)
        serial.push_back(SecretModel::assess(text));

    std::vector<std::vector<SecretAssessment>> results(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < results.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) {
                for (const QString& text : texts)
                    results[t].push_back(SecretModel::assess(text));
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    for (const auto& got : results) {
        ASSERT_EQ(got.size(), texts.size() * 50);
        for (std::size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], serial[i % texts.size()]);
    }
}

TEST(SecretModelTest, ArbitraryTextAlwaysGetsAnAssessmentInRange)
{
    // Fragments that steer the text into every rule, glued with lone surrogates, combining marks,
    // emoji and line breaks.
    const QStringList fragments = {
        "ghp_",
        "AKIA",
        "eyJ",
        "://",
        "user:pw@",
        "=",
        ": ",
        "export ",
        "API_KEY",
        "Bearer ",
        "-----BEGIN ",
        "PRIVATE KEY",
        "otpauth://x?secret=",
        "JBSW",
        " ",
        "  ",
        "\r\n",
        "\n",
        "\t",
        "abandon",
        "zoo",
        "DE89",
        "1Z",
        "#1a2b3c",
        "/usr/",
        "2024-05-01",
        "v1.2",
        "data:",
        "iVBORw0KGgo",
        "$(",
        "`",
        "'",
        "\"",
        "x",
        "Xq7mK2pLw9Rt4vBn8cZs",
        QString(QChar(0xD800)),
        QString(QChar(0xDC00)),
        "e\u0301",
        "\U0001F468\u200D\U0001F469",
        "\u0600",
        "\u00A0",
        "\u2028",
        "\u0130",
    };
    std::mt19937 random(7);
    for (int round = 0; round < 3000; ++round) {
        QString text;
        const int pieces = 1 + int(random() % 12);
        for (int i = 0; i < pieces; ++i)
            text += fragments[qsizetype(random() % std::uint32_t(fragments.size()))];
        SecretContext context;
        if (random() % 2)
            context.renderType = allRenderTypes[random() % allRenderTypes.size()];
        context.fromOtherDevice = random() % 2;
        const SecretAssessment a = SecretModel::assess(text, context);
        ASSERT_GE(a.score, 0) << text.toStdString();
        ASSERT_LE(a.score, 100) << text.toStdString();
    }
}
