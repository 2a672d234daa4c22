#include "rules/SecretModel.h"

#include <gtest/gtest.h>

using namespace gloamer;

namespace {

const QString kRandom = QStringLiteral("Zx8vQ2mN7pL4rT9wK3sY");

QStringList wordsOf(const std::vector<QStringView>& views)
{
    QStringList out;
    for (QStringView v : views)
        out.push_back(v.toString());
    return out;
}

std::vector<QStringView> charactersOf(const QString& text)
{
    std::vector<QStringView> out;
    for (qsizetype i = 0; i < text.size(); ++i)
        out.push_back(QStringView(text).sliced(i, 1));
    return out;
}

} // namespace

TEST(SecretAssignmentTest, FindsCredentialAssignments)
{
    const struct Case {
        const char* name;
        QString text;
        bool expected;
    } cases[] = {
        {"export", "export API_KEY=" + kRandom, true},
        {"one line of a file", "DEBUG=true\nAPI_KEY=" + kRandom + "\nPORT=8080", true},
        {"quoted key and value", "\"api_key\": \"" + kRandom + "\"", true},
        {"colon", "API_KEY: " + kRandom, true},
        {"lower-case pwd", "pwd=" + kRandom, true},
        {"tokenSecret", "tokenSecret=" + kRandom, true},
        {"camel-case apiKey", "apiKey = " + kRandom, true},
        {"dotted key", "aws.secretAccessKey=" + kRandom, true},
        {"quoted value with trailing comma", "password: '" + kRandom + "',", true},
        {"CRLF lines", "user=me\r\nDB_PASSWORD=" + kRandom + "\r\n", true},

        {"no credential key", "USER_NAME=" + kRandom, false},
        {"keyApi is no pair", "keyApi=" + kRandom, false},
        {"descriptor passwordHint", "passwordHint=" + kRandom, false},
        {"descriptor token_expiry", "token_expiry=" + kRandom, false},
        {"path descriptor", "SSH_KEY_PATH=/home/me/.ssh/id_rsa", false},
        {"shell PWD", "PWD=/home/me/projects/gloamer", false},
        {"shell OLDPWD", "OLDPWD=/home/me/projects/gloamer", false},
        {"${} placeholder", QStringLiteral("API_KEY=${API_KEY}"), false},
        {"<> placeholder", QStringLiteral("API_KEY=<your-api-key>"), false},
        {"{{}} placeholder", QStringLiteral("API_KEY={{api_key}}"), false},
        {"x placeholder", QStringLiteral("API_KEY=xxxxXXXXxxxx"), false},
        {"asterisks", QStringLiteral("password=**********"), false},
        {"process.env", QStringLiteral("apiKey: process.env.API_KEY"), false},
        {"os.environ", QStringLiteral("api_key = os.environ['API_KEY']"), false},
        {"self.", QStringLiteral("token = self.stored_token"), false},
        {"this.", QStringLiteral("token = this.storedToken"), false},
        {"env.", QStringLiteral("token: env.GITHUB_TOKEN"), false},
        {"getenv", QStringLiteral("token = getenv(\"TOKEN\")"), false},
        {"type name", QStringLiteral("password: string"), false},
        {"undefined", QStringLiteral("token = undefined"), false},
        {"option word", QStringLiteral("password: required"), false},
        {"repeats a key word", QStringLiteral("api_token = \"password\""), false},
        {"quoted type with trailing comma", QStringLiteral("password: 'string',"), false},
        {"digits only", QStringLiteral("pin_password=12345678"), false},
        {"too short", QStringLiteral("password=abc12"), false},
        {"value is the key", QStringLiteral("secret_token=SECRET_TOKEN"), false},
        {"value is the last part", QStringLiteral("my_passphrase=Passphrase"), false},
        {"plain call", QStringLiteral("token = getToken()"), false},
        {"call with an argument", QStringLiteral("token = read_token(path)"), false},
        {"qualified call", QStringLiteral("password = request.form.get('password')"), false},
        {"rust path call", QStringLiteral("token = Config::load_token(&cfg)"), false},
        {"command substitution", QStringLiteral("TOKEN=$(cat ~/.token)"), false},
        {"backticks", QStringLiteral("TOKEN=`cat ~/.token`"), false},
        {"literal boolean", QStringLiteral("auth: false"), false},
        {"no separator at all", QStringLiteral("password is hunter2hunter2"), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SecretModel::containsAssignment(c.text), c.expected) << c.name;
}

TEST(SecretAssignmentTest, KeyPartsAndCamelWords)
{
    EXPECT_EQ(SecretModel::keyParts(u"DB_PASSWORD"), (QStringList{"db", "password"}));
    EXPECT_EQ(SecretModel::keyParts(u"apiKey2"), (QStringList{"api", "key"}));
    EXPECT_EQ(SecretModel::keyParts(u"aws.secretAccessKey"), (QStringList{"aws", "secret", "access", "key"}));
    EXPECT_EQ(SecretModel::keyParts(u"123"), QStringList());

    const struct Case {
        QString text;
        QStringList words;
    } cases[] = {
        {"apiKey", {"api", "Key"}},
        {"APIKey", {"API", "Key"}},
        {"JSONDecoder", {"JSON", "Decoder"}},
        {"myURL", {"my", "URL"}},
        {"a1B", {"a1B"}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wordsOf(SecretModel::camelWords(charactersOf(c.text))), c.words) << c.text.toStdString();
}

TEST(SecretAssignmentTest, CredentialKeys)
{
    const struct Case {
        QString key;
        bool expected;
    } cases[] = {
        {"DB_PASSWORD", true},
        {"apiKey", true},
        {"API_KEY", true},
        {"private-key", true},
        {"access.key", true},
        {"Authorization", true},
        {"pwd", true},
        {"PWD", false},
        {"keyApi", false},
        {"token_ttl", false},
        {"passwordHint", false},
        {"username", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SecretModel::isCredentialKey(c.key, SecretModel::keyParts(c.key)), c.expected) << c.key.toStdString();
}

TEST(SecretAssignmentTest, CamelCaseWordsAndLetterAfterDigit)
{
    EXPECT_TRUE(SecretModel::isCamelCaseWords(u"getUserName"));
    EXPECT_FALSE(SecretModel::isCamelCaseWords(u"userId"));
    EXPECT_TRUE(SecretModel::isCamelCaseWords(u"URLSessionTask"));
    EXPECT_FALSE(SecretModel::isCamelCaseWords(u"Xq7mK2pLw9Rt4vBn8cZs"));
    EXPECT_FALSE(SecretModel::isCamelCaseWords(u"Ab1Cd2Ef3Gh4Ij5Kl6"));

    EXPECT_TRUE(SecretModel::letterFollowsDigit(u"a1b"));
    EXPECT_TRUE(SecretModel::letterFollowsDigit(u"1-x"));
    EXPECT_FALSE(SecretModel::letterFollowsDigit(u"ab12"));
    EXPECT_FALSE(SecretModel::letterFollowsDigit(u""));
}
