// Credentials assigned in configuration files, environment files, shell exports and code.
#include "rules/SecretModel.h"

#include "rules/SecretPatterns.h"
#include "platform/TextUtil.h"

#include <QSet>

#include <algorithm>

namespace gloamer::SecretModel {

namespace {

struct Tables {
    QSet<QString> keyWords{"password", "passwd", "passphrase", "pwd", "secret", "token", "auth", "authorization",
        "credential", "credentials", "apikey"};
    std::vector<std::pair<QString, QString>> keyPairs{{"api", "key"}, {"access", "key"}, {"private", "key"}};
    // A key ending in one of these describes a credential (its name, length, expiry...) rather
    // than holding one.
    QSet<QString> descriptorParts{"name", "names", "id", "ids", "ref", "path", "file", "dir", "url", "uri", "type",
        "length", "len", "size", "count", "expiry", "expires", "ttl", "header", "field", "policy", "prefix", "version",
        "min", "max", "hint"};
    // The shell's own directory variables; "pwd" in any other spelling still names a password.
    QSet<QString> shellDirectoryKeys{"PWD", "OLDPWD"};
    // Type names, option keywords and words that merely repeat the key.
    QSet<QString> nonValues{"string", "str", "number", "int", "integer", "bool", "boolean", "any", "object", "none",
        "null", "nil", "undefined", "true", "false", "include", "omit", "same-origin", "required", "optional", "secret",
        "password", "token"};
    QSet<QString> literalNonValues{"true", "false", "null", "none"};
    // Values that refer to a secret held elsewhere.
    QStringList referencePrefixes{"self.", "this.", "process.env", "os.environ", "env.", "getenv"};
};

const Tables& tables()
{
    static const Tables t;
    return t;
}

bool isQuote(QChar c)
{
    return c == u'"' || c == u'\'';
}

QStringView trimmedQuotes(QStringView text)
{
    while (!text.isEmpty() && isQuote(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isQuote(text.back()))
        text.chop(1);
    return text;
}

// Every character of the text is the given ASCII character.
bool consistsOf(const std::vector<QStringView>& characters, char16_t only)
{
    return std::all_of(
        characters.begin(), characters.end(), [only](QStringView c) { return c.size() == 1 && c[0] == only; });
}

// Runs of letters of the text, each cut into camel-case words.
std::vector<QStringView> letterRunWords(QStringView text)
{
    std::vector<QStringView> words;
    std::vector<QStringView> run;
    auto closeRun = [&] {
        if (run.empty())
            return;
        for (QStringView word : camelWords(run))
            words.push_back(word);
        run.clear();
    };
    for (QStringView c : TextUtil::characters(text)) {
        if (TextUtil::isLetterCharacter(c))
            run.push_back(c);
        else
            closeRun();
    }
    closeRun();
    return words;
}

} // namespace

std::vector<QStringView> camelWords(const std::vector<QStringView>& characters)
{
    std::vector<QStringView> words;
    if (characters.empty())
        return words;
    // The characters are consecutive views into one text, so a word is the span from its first
    // character to the end of its last.
    auto span = [](QStringView first, QStringView last) {
        return QStringView(first.data(), (last.data() + last.size()) - first.data());
    };
    std::size_t start = 0;
    for (std::size_t i = 1; i < characters.size(); ++i) {
        const bool prevLower = TextUtil::isLowercaseCharacter(characters[i - 1]);
        const bool prevUpper = TextUtil::isUppercaseCharacter(characters[i - 1]);
        const bool upper = TextUtil::isUppercaseCharacter(characters[i]);
        const bool nextLower = i + 1 < characters.size() && TextUtil::isLowercaseCharacter(characters[i + 1]);
        if ((prevLower && upper) || (prevUpper && upper && nextLower)) {
            words.push_back(span(characters[start], characters[i - 1]));
            start = i;
        }
    }
    words.push_back(span(characters[start], characters.back()));
    return words;
}

QStringList keyParts(QStringView key)
{
    QStringList parts;
    for (QStringView word : letterRunWords(key))
        parts.push_back(TextUtil::lowercased(word));
    return parts;
}

bool isCredentialKey(QStringView key, const QStringList& parts)
{
    const Tables& t = tables();
    if (t.shellDirectoryKeys.contains(key.toString()))
        return false;
    if (!parts.isEmpty() && t.descriptorParts.contains(parts.back()))
        return false;
    for (const QString& part : parts) {
        if (t.keyWords.contains(part))
            return true;
    }
    for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
        for (const auto& [first, second] : t.keyPairs) {
            if (parts[i] == first && parts[i + 1] == second)
                return true;
        }
    }
    return false;
}

bool isAssignedSecretValue(QStringView value, QStringView key, std::optional<QStringView> keyLastPart)
{
    const Tables& t = tables();
    const std::vector<QStringView> chars = TextUtil::characters(value);
    if (chars.size() < 6)
        return false;
    if (std::all_of(chars.begin(), chars.end(), [](QStringView c) { return TextUtil::isNumericCharacter(c); }))
        return false;
    const QString lowerValue = TextUtil::lowercased(value);
    if (t.literalNonValues.contains(lowerValue))
        return false;
    // Placeholders: <name>, ${name}, {{name}}, xxxxxx, ******.
    if (value.startsWith(u'<') && value.endsWith(u'>'))
        return false;
    if (value.startsWith(u"${") && value.endsWith(u'}'))
        return false;
    if (value.startsWith(u"{{") && value.endsWith(u"}}"))
        return false;
    if (consistsOf(TextUtil::characters(lowerValue), u'x'))
        return false;
    if (consistsOf(chars, u'*'))
        return false;

    QStringView normalised = value;
    if (normalised.endsWith(u',') || normalised.endsWith(u';'))
        normalised.chop(1);
    const QString v = TextUtil::lowercased(trimmedQuotes(normalised));

    if (t.nonValues.contains(v))
        return false;
    const SecretPatterns::Patterns& p = SecretPatterns::get();
    if (p.assignmentCodeHead.matches(v) || p.assignmentPlainCall.matches(v))
        return false;
    for (const QString& prefix : t.referencePrefixes) {
        if (v.startsWith(prefix))
            return false;
    }
    if (v == TextUtil::lowercased(key))
        return false;
    if (!keyLastPart)
        return true;
    return v != *keyLastPart;
}

bool containsAssignment(QStringView text)
{
    if (!text.contains(u'=') && !text.contains(u':'))
        return false;
    for (const RegexMatch& match : SecretPatterns::get().assignment.allMatches(text)) {
        const QStringView key = match.captured(text, 1);
        const QStringList parts = keyParts(key);
        if (!isCredentialKey(key, parts))
            continue;
        const QStringView value = trimmedQuotes(match.captured(text, 2));
        std::optional<QStringView> lastPart;
        if (!parts.isEmpty())
            lastPart = QStringView(parts.back());
        if (isAssignedSecretValue(value, key, lastPart))
            return true;
    }
    return false;
}

bool isCamelCaseWords(QStringView text)
{
    qsizetype counted = 0;
    qsizetype letters = 0;
    for (QStringView word : letterRunWords(text)) {
        const std::vector<QStringView> chars = TextUtil::characters(word);
        if (chars.size() < 3 || !TextUtil::isAscii(word))
            continue;
        bool tailLower = true;
        for (std::size_t i = 1; i < chars.size() && tailLower; ++i)
            tailLower = TextUtil::isLowercaseCharacter(chars[i]);
        if (!tailLower)
            continue;
        const bool hasVowel
            = std::any_of(word.begin(), word.end(), [](QChar c) { return QStringView(u"aeiouAEIOU").contains(c); });
        if (!hasVowel)
            continue;
        ++counted;
        letters += qsizetype(chars.size());
    }
    return counted >= 2 && double(letters) >= 0.4 * double(TextUtil::characterCount(text));
}

bool letterFollowsDigit(QStringView text)
{
    bool seenNumber = false;
    for (QStringView c : TextUtil::characters(text)) {
        if (seenNumber && TextUtil::isLetterCharacter(c))
            return true;
        if (TextUtil::isNumericCharacter(c))
            seenNumber = true;
    }
    return false;
}

} // namespace gloamer::SecretModel
