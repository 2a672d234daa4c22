#include "rules/SecretModel.h"

#include "rules/BIP39Words.h"
#include "rules/Categorizer.h"
#include "rules/SecretHeuristic.h"
#include "rules/SecretPatterns.h"
#include "platform/TextUtil.h"

#include <algorithm>

namespace gloamer::SecretModel {

namespace {

constexpr std::array<qsizetype, 5> kSeedPhraseLengths = {12, 15, 18, 21, 24};

// A match of a prefix group counts only when it falls on character boundaries of the text.
bool groupOnCharacterBoundaries(QStringView text, const RegexMatch& match, int group)
{
    const TextRange range = match.group(group);
    return range.isValid() && TextUtil::isCharacterBoundary(text, range.start)
        && TextUtil::isCharacterBoundary(text, range.end());
}

bool findsPrefixedToken(const TextRegex& pattern, const SecretPatterns::LiteralSet& prefixes, QStringView text)
{
    if (!prefixes.foundIn(text))
        return false;
    const std::optional<RegexMatch> match = pattern.firstMatch(text);
    return match && groupOnCharacterBoundaries(text, *match, 1);
}

bool isSchemeLetter(char16_t u)
{
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

bool isSchemeChar(char16_t u)
{
    return isSchemeLetter(u) || (u >= u'0' && u <= u'9') || u == u'+' || u == u'.' || u == u'-';
}

SecretAssessment ruleScore(QStringView text, QStringView lower, RenderType type, bool shortened)
{
    if (type == RenderType::key)
        return {60, SecretKind::token};
    // A cut text may end in white space the first trim could not see.
    QStringView trimmed = text;
    QString lowered;
    if (shortened) {
        trimmed = TextUtil::trimmedWhitespaceAndNewlines(text);
        lowered = TextUtil::lowercased(trimmed);
        lower = lowered;
    }
    if (SecretHeuristic::legacyRulesPastKeyMaterial(trimmed, lower, type))
        return {40, SecretKind::marker};
    return {0, SecretKind::none};
}

} // namespace

const QStringList& providerPrefixes()
{
    return SecretPatterns::get().providerPrefixes;
}

const QStringList& awsAccessKeyPrefixes()
{
    return SecretPatterns::get().awsPrefixes;
}

bool isSeedPhrase(QStringView text)
{
    std::vector<QStringView> words;
    qsizetype start = -1;
    bool tooMany = false;
    auto closeWord = [&](qsizetype end) {
        if (start < 0)
            return;
        words.push_back(text.sliced(start, end - start));
        start = -1;
        tooMany = qsizetype(words.size()) > kSeedPhraseLengths.back();
    };
    TextUtil::forEachCodePoint(text, [&](char32_t c, qsizetype offset) {
        if (tooMany)
            return;
        if (TextUtil::isWhitespaceOrNewline(c))
            closeWord(offset);
        else if (start < 0)
            start = offset;
    });
    if (tooMany)
        return false;
    closeWord(text.size());
    if (std::find(kSeedPhraseLengths.begin(), kSeedPhraseLengths.end(), qsizetype(words.size()))
        == kSeedPhraseLengths.end())
        return false;
    return std::all_of(words.begin(), words.end(), [](QStringView word) { return BIP39Words::contains(word); });
}

bool containsCredentialURL(QStringView text)
{
    if (!text.contains(u"://"))
        return false;
    for (const RegexMatch& match : SecretPatterns::get().credentialTail.allMatches(text)) {
        for (qsizetype i = match.range().start - 1; i >= 0; --i) {
            const char16_t u = text[i].unicode();
            if (QChar::isSurrogate(u) || !isSchemeChar(u))
                break;
            if (isSchemeLetter(u))
                return true;
        }
    }
    return false;
}

bool isAppleGeneratedPassword(QStringView text)
{
    if (TextUtil::utf8Length(text) != 20)
        return false;
    if (!SecretPatterns::get().applePassword.matches(text))
        return false;
    return TextUtil::anyCharacter(text, TextUtil::isNumericCharacter)
        && TextUtil::anyCharacter(text, TextUtil::isUppercaseCharacter);
}

bool isTOTPSeed(QStringView text)
{
    if (TextUtil::hasMoreCharactersThan(text, 39))
        return false;
    const QList<QStringView> pieces = text.split(u' ');
    if (pieces.size() >= 2) {
        for (qsizetype i = 0; i + 1 < pieces.size(); ++i) {
            if (TextUtil::characterCount(pieces[i]) != 4)
                return false;
        }
        const qsizetype last = TextUtil::characterCount(pieces.back());
        if (last < 1 || last > 4)
            return false;
    }
    QString joined;
    for (QStringView piece : pieces)
        joined += piece;
    const qsizetype length = TextUtil::characterCount(joined);
    if (length != 16 && length != 26 && length != 32)
        return false;
    return SecretPatterns::get().base32.matches(joined);
}

std::optional<SecretAssessment> formatMatch(QStringView text, QStringView lower)
{
    const SecretPatterns::Patterns& p = SecretPatterns::get();
    if (lower.contains(u"-----begin") && lower.contains(u"private key"))
        return SecretAssessment{100, SecretKind::privateKey};
    if (isSeedPhrase(text))
        return SecretAssessment{100, SecretKind::seedPhrase};
    if (text.contains(u"eyJ") && p.jwt.matches(text))
        return SecretAssessment{95, SecretKind::jwt};
    if (findsPrefixedToken(p.provider, p.providerPrefixSet, text))
        return SecretAssessment{95, SecretKind::providerToken};
    if (findsPrefixedToken(p.aws, p.awsPrefixSet, text))
        return SecretAssessment{95, SecretKind::providerToken};
    if (containsCredentialURL(text))
        return SecretAssessment{95, SecretKind::credentialURL};
    if (lower.contains(u"otpauth://") && p.otpauth.matches(text))
        return SecretAssessment{95, SecretKind::totpSeed};
    if (lower.contains(u"bearer ") && p.bearer.matches(text))
        return SecretAssessment{90, SecretKind::bearerToken};
    if (lower.contains(u"authorization:") && p.basicAuth.matches(text))
        return SecretAssessment{90, SecretKind::bearerToken};
    if (isAppleGeneratedPassword(text))
        return SecretAssessment{80, SecretKind::appleGeneratedPassword};
    if (containsAssignment(text))
        return SecretAssessment{75, SecretKind::assignment};
    if (isTOTPSeed(text))
        return SecretAssessment{75, SecretKind::totpSeed};
    return std::nullopt;
}

SecretAssessment assess(QStringView input, const SecretContext& context)
{
    QStringView text = TextUtil::trimmedWhitespaceAndNewlines(input);
    if (text.isEmpty())
        return {0, SecretKind::none};

    bool shortened = false;
    if (TextUtil::isLongerInUtf8Than(text, kLengthCap)) {
        text = TextUtil::prefixCharacters(text, kLengthCap);
        shortened = true;
    }
    const QString lower = TextUtil::lowercased(text);

    if (const std::optional<SecretAssessment> definite = formatMatch(text, lower))
        return *definite;

    RenderType type = context.renderType ? *context.renderType
                                         : Categorizer::classify(text.toString(), QString(), std::nullopt).renderType;
    if (type == RenderType::command)
        type = RenderType::text;

    const SecretAssessment rule = ruleScore(text, lower, type, shortened);

    if (isKnownNonSecret(text))
        return {std::min(rule.score, 40), SecretKind::none};
    if (isOpaqueIdentifier(text))
        return {40, SecretKind::opaqueIdentifier};

    const std::optional<int> shape = shapeScore(text, lower, type, context);
    if (shape && *shape >= 60) {
        if (rule.score >= *shape)
            return {60, rule.kind};
        const SecretKind kind = TextUtil::characterCount(text) <= 23 ? SecretKind::password : SecretKind::token;
        return {std::min(*shape, 100), kind};
    }
    return rule;
}

} // namespace gloamer::SecretModel
