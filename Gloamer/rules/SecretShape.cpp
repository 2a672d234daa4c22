// Judging text without a definite secret format: harmless forms that only look random, opaque
// identifiers, and the points a single token earns for looking random.
#include "rules/SecretModel.h"

#include "rules/Categorizer.h"
#include "rules/CommandDetector.h"
#include "rules/SecretHeuristic.h"
#include "rules/PasswordManagers.h"
#include "rules/SecretPatterns.h"
#include "platform/TextUtil.h"

#include <QSet>

#include <unicode/uchar.h>

#include <algorithm>
#include <cmath>

namespace gloamer::SecretModel {

namespace {

// Separators do not count as symbols in the shape score: they join words rather than add entropy.
constexpr QStringView kSeparators = u"-_./,:";
constexpr QStringView kSlugSeparators = u"-_./ ";
constexpr QStringView kPathSeparators = u"/\\._-";
constexpr std::array<QStringView, 4> kPasswordWords = {u"pass", u"pwd", u"secret", u"token"};
constexpr std::array<int, 5> kClassBonus = {0, 0, 10, 20, 40};

const QSet<QString>& passwordManagerBundleIDs()
{
    static const QSet<QString> ids = [] {
        QSet<QString> known{
            "com.agilebits.onepassword7", // 1Password 7
            "com.agilebits.onepassword-osx", // older 1Password for Mac
            "com.1password.1password", // 1Password 8
            "com.markmcguill.strongbox.mac", // Strongbox, Mac edition
            "com.markmcguill.strongbox.mac.pro", // Strongbox, Mac Pro edition
            "com.markmcguill.strongbox", // Strongbox, universal edition
            "com.dashlane.dashlanephonefinal", // Dashlane
            "com.dashlane.dashlane", // Dashlane
            "in.sinew.enpass-desktop", // Enpass
            "com.lastpass.lastpass", // LastPass
            "me.proton.pass.electron", // Proton Pass
            // The desktop-entry ids under which more of them run on Linux.
            "enpass", "proton-pass",
            "me.proton.pass", // Proton Pass from Flathub
        };
        // Compared lowercased.
        for (const PasswordManagerIds& manager : linuxPasswordManagers()) {
            for (const QString& id : manager.ids)
                known.insert(id.toLower());
        }
        return known;
    }();
    return ids;
}

// A letter of a script without case (Han, Kana, Hangul, Thai, Arabic...): neither upper-, lower- nor
// title-case, judged by the character's first code point.
bool isCaselessLetter(QStringView character)
{
    const char32_t c = TextUtil::firstScalar(character);
    if (c < 0x80)
        return false;
    return TextUtil::isLetter(c) && !TextUtil::isUppercase(c) && !TextUtil::isLowercase(c)
        && u_charType(static_cast<UChar32>(c)) != U_TITLECASE_LETTER;
}

bool isTerminal(const std::optional<QString>& bundleID)
{
    return TerminalApps::contains(bundleID);
}

} // namespace

bool isPasswordManager(QStringView bundleID)
{
    return passwordManagerBundleIDs().contains(TextUtil::lowercased(bundleID));
}

bool isIBAN(QStringView text)
{
    if (TextUtil::hasMoreCharactersThan(text, 42))
        return false;
    QString compact = text.toString();
    compact.remove(u' ');
    if (!SecretPatterns::get().iban.matches(compact))
        return false;
    const QString rotated = compact.sliced(4) + compact.first(4);
    int remainder = 0;
    // The pattern's digits are decimal digits of any script, each worth its digit value.
    for (QChar c : rotated) {
        const int digit = c.digitValue();
        if (digit >= 0)
            remainder = (remainder * 10 + digit) % 97;
        else
            remainder = (remainder * 100 + (c.unicode() - u'A' + 10)) % 97;
    }
    return remainder == 1;
}

bool isKnownNonSecret(QStringView text)
{
    const SecretPatterns::Patterns& p = SecretPatterns::get();
    if (p.hexColour.matches(text))
        return true;
    const bool pathLike
        = text.startsWith(u'/') || text.startsWith(u"~/") || text.startsWith(u"./") || p.drivePath.matches(text);
    if (pathLike && !text.contains(u'+') && !text.contains(u'=')
        && SecretHeuristic::isReadableSlug(text, kPathSeparators))
        return true;
    if (p.isoDate.matches(text))
        return true;
    if (isIBAN(text) && (!TextUtil::hasMoreCharactersThan(text, 23) || !Categorizer::isHexIdentifier(text)))
        return true;
    return p.ups.matches(text) || p.s10.matches(text) || p.semver.matches(text);
}

bool isOpaqueIdentifier(QStringView text)
{
    if (Categorizer::isUUID(text) || Categorizer::isHexIdentifier(text))
        return true;
    const SecretPatterns::Patterns& p = SecretPatterns::get();
    if (p.dataURI.matches(text) || p.imageBase64.matches(text))
        return true;
    // Long enough to be a data blob rather than a credential.
    return TextUtil::hasMoreCharactersThan(text, 256) && p.base64Token.matches(text);
}

std::optional<int> shapeScore(QStringView text, QStringView lower, RenderType classified, const SecretContext& context)
{
    // The cheap gates first: most texts that reach here are prose, which the white-space gate ends
    // before any character is segmented. A character is white space exactly when its first code
    // point is, so scanning code points decides the same.
    if (text.size() < 8 || (classified != RenderType::text && classified != RenderType::number))
        return std::nullopt;
    bool hasWhitespace = false;
    TextUtil::forEachCodePoint(
        text, [&](char32_t c, qsizetype) { hasWhitespace = hasWhitespace || TextUtil::isWhitespaceOrNewline(c); });
    if (hasWhitespace || TextUtil::hasMoreCharactersThan(text, 256))
        return std::nullopt;
    // Han, Kana, Hangul, Thai and the other scripts without case write words, not random strings:
    // their sentences run on without spaces, and a dozen distinct ideographs would otherwise score
    // like a generated password. Their letters earn nothing; whatever else the text holds (a Latin
    // token pasted into a sentence) is judged on its own, as if it had been copied alone.
    if (!TextUtil::isAscii(text) && TextUtil::anyCharacter(text, isCaselessLetter)) {
        QString rest;
        TextUtil::forEachCharacter(text, [&](QStringView c) {
            if (!isCaselessLetter(c))
                rest += c;
            return true;
        });
        return shapeScore(rest, TextUtil::lowercased(rest), classified, context);
    }
    const std::vector<QStringView> chars = TextUtil::characters(text);
    const qsizetype n = qsizetype(chars.size());
    if (n < 8)
        return std::nullopt;
    if (std::all_of(chars.begin(), chars.end(), [](QStringView c) { return TextUtil::isNumericCharacter(c); }))
        return std::nullopt;

    const int classes = SecretHeuristic::characterClasses(text, kSeparators);
    int score = n >= 16 ? 35 : n >= 12 ? 25 : 15;
    score += kClassBonus[std::size_t(classes)];

    const bool letterAfterDigit = letterFollowsDigit(text);
    if (letterAfterDigit)
        score += 10;

    const double ratio = Categorizer::shannonEntropy(text) / std::log2(double(std::min<qsizetype>(n, 64)));
    if (ratio >= 0.9)
        score += 20;
    else if (ratio >= 0.75)
        score += 10;

    if (std::any_of(
            kPasswordWords.begin(), kPasswordWords.end(), [lower](QStringView word) { return lower.contains(word); }))
        score += 10;

    const SecretPatterns::Patterns& p = SecretPatterns::get();
    if (SecretHeuristic::isReadableSlug(text, kSlugSeparators) || p.reverseDNS.matches(text) || p.snake.matches(text)
        || isCamelCaseWords(text))
        score -= 40;

    if (!context.fromOtherDevice) {
        if (context.sourceBundleID && isPasswordManager(*context.sourceBundleID))
            score += 20;
    } else if (classes >= 3 || letterAfterDigit) {
        score += 20;
    }

    if (isTerminal(context.sourceBundleID))
        score += 10;
    return score;
}

} // namespace gloamer::SecretModel
