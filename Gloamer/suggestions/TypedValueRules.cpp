#include "suggestions/TypedValueRules.h"

#include "capture/PasteShaper.h"
#include "fields/SearchBoxRules.h"
#include "platform/TextUtil.h"
#include "rules/SecretModel.h"
#include "suggestions/LearnedValues.h"
#include "suggestions/RoleClassifier.h"

#include <QSet>

namespace gloamer {

QLatin1StringView storedName(TypedSkipReason reason)
{
    switch (reason) {
    case TypedSkipReason::empty:
        return QLatin1StringView("empty");
    case TypedSkipReason::tooLong:
        return QLatin1StringView("tooLong");
    case TypedSkipReason::multiLine:
        return QLatin1StringView("multiLine");
    case TypedSkipReason::unchanged:
        return QLatin1StringView("unchanged");
    case TypedSkipReason::matchesPlaceholderOrLabel:
        return QLatin1StringView("matchesPlaceholderOrLabel");
    case TypedSkipReason::matchesClipboard:
        return QLatin1StringView("matchesClipboard");
    case TypedSkipReason::secret:
        return QLatin1StringView("secret");
    case TypedSkipReason::cardNumber:
        return QLatin1StringView("cardNumber");
    case TypedSkipReason::doesNotFitRole:
        return QLatin1StringView("doesNotFitRole");
    case TypedSkipReason::fitsSeveralRoles:
        return QLatin1StringView("fitsSeveralRoles");
    case TypedSkipReason::passwordOrCodeField:
        return QLatin1StringView("passwordOrCodeField");
    }
    return {};
}

namespace TypedValueRules {

namespace {

const QSet<QString>& passwordMarkers()
{
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char* w : {"password", "passwd", "passcode", "pin", "otp", "totp", "2fa", "mfa", "code",
                 "verification", "verify", "cvv", "cvc", "csc", "ssn", "iban", "card", "security", "סיסמה", "סיסמא",
                 "קוד", "אימות", "כרטיס", "אשראי"})
            set.insert(QString::fromUtf8(w));
        return set;
    }();
    return words;
}

const QSet<QChar>& hebrewPrefixLetters()
{
    static const QSet<QChar> letters{
        QChar(0x05D4), QChar(0x05D5), QChar(0x05D1), QChar(0x05DC), QChar(0x05DE), QChar(0x05E9), QChar(0x05DB)};
    return letters;
}

bool isLineBreak(char32_t c)
{
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

bool matches(const QString& a, const QString& b)
{
    return LearnedValues::comparisonForm(a) == LearnedValues::comparisonForm(b);
}

bool isAsciiDigits(const QString& text)
{
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

QString without(const QString& text, const QSet<char32_t>& drop)
{
    QString kept;
    TextUtil::forEachCodePoint(text, [&](char32_t c, qsizetype) {
        if (!drop.contains(c))
            kept.append(QString::fromUcs4(&c, 1));
    });
    return kept;
}

bool hasLetter(const QString& value)
{
    bool found = false;
    TextUtil::forEachCodePoint(value, [&](char32_t c, qsizetype) { found |= TextUtil::isLetter(c); });
    return found;
}

} // namespace

TypedValueVerdict valueToLearn(const QString& rawValue, const QList<SemanticRole>& roles, const QString& baseline,
    const FieldContext& context, const std::function<std::optional<QString>()>& clipboard)
{
    const QString value = TextUtil::trimmingWhitespaceAndNewlines(rawValue);
    if (value.isEmpty())
        return TypedValueVerdict::skip(TypedSkipReason::empty);
    if (TextUtil::hasMoreCharactersThan(value, kMaxTypedLength))
        return TypedValueVerdict::skip(TypedSkipReason::tooLong);
    bool multiLine = false;
    TextUtil::forEachCodePoint(value, [&](char32_t c, qsizetype) { multiLine |= isLineBreak(c); });
    if (multiLine)
        return TypedValueVerdict::skip(TypedSkipReason::multiLine);
    if (matches(value, baseline))
        return TypedValueVerdict::skip(TypedSkipReason::unchanged);
    if ((context.fieldPlaceholder && matches(*context.fieldPlaceholder, value))
        || (context.fieldLabel && matches(*context.fieldLabel, value)))
        return TypedValueVerdict::skip(TypedSkipReason::matchesPlaceholderOrLabel);
    if (const std::optional<QString> copied = clipboard ? clipboard() : std::nullopt) {
        const QString trimmed = TextUtil::trimmingWhitespaceAndNewlines(*copied);
        if (!TextUtil::hasMoreCharactersThan(trimmed, kMaxTypedLength) && matches(trimmed, value))
            return TypedValueVerdict::skip(TypedSkipReason::matchesClipboard);
    }
    if (SecretModel::assess(value).score >= 30)
        return TypedValueVerdict::skip(TypedSkipReason::secret);
    // A field naming no kind is never watched; were it asked, nothing would fit it.
    if (roles.isEmpty())
        return TypedValueVerdict::skip(TypedSkipReason::doesNotFitRole);
    if (const auto refused = refusal(value, context, roles))
        return TypedValueVerdict::skip(*refused);
    // Typing must also tell which kind it teaches: a value that fits two of them teaches neither.
    if (std::count_if(roles.cbegin(), roles.cend(), [&](SemanticRole r) { return fitsRole(value, r); }) > 1)
        return TypedValueVerdict::skip(TypedSkipReason::fitsSeveralRoles);
    return TypedValueVerdict::learn(value);
}

std::optional<TypedSkipReason> refusal(
    const QString& rawValue, const FieldContext& context, const QList<SemanticRole>& roles)
{
    if (hasPasswordOrCodeMarker(context, roles))
        return TypedSkipReason::passwordOrCodeField;
    const QString value = TextUtil::trimmingWhitespaceAndNewlines(rawValue);
    if (looksLikeCardNumber(value))
        return TypedSkipReason::cardNumber;
    if (!roles.isEmpty()
        && std::none_of(roles.cbegin(), roles.cend(), [&](SemanticRole r) { return fitsRole(value, r); }))
        return TypedSkipReason::doesNotFitRole;
    return std::nullopt;
}

bool looksLikeCardNumber(const QString& value)
{
    if (value.startsWith(u'+'))
        return false;
    const QString digits = without(value, PasteShaper::telSeparators());
    if (digits.size() < 13 || digits.size() > 19 || !isAsciiDigits(digits))
        return false;
    int total = 0;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        int digit = digits.at(digits.size() - 1 - i).unicode() - u'0';
        if (i % 2 == 1) {
            digit *= 2;
            if (digit > 9)
                digit -= 9;
        }
        total += digit;
    }
    return total % 10 == 0;
}

bool fitsRole(const QString& value, SemanticRole role)
{
    switch (role) {
    case SemanticRole::email:
        return LearnedValues::isEmailShaped(value);
    case SemanticRole::tel: {
        const QString rest = without(value.startsWith(u'+') ? value.mid(1) : value, PasteShaper::telSeparators());
        return rest.size() >= 7 && rest.size() <= 15 && isAsciiDigits(rest);
    }
    case SemanticRole::postalCode: {
        bool allowed = true;
        TextUtil::forEachCodePoint(value, [&](char32_t c, qsizetype) {
            allowed &= TextUtil::isLetter(c) || TextUtil::isNumber(c) || PasteShaper::postalSeparators().contains(c);
        });
        if (!allowed)
            return false;
        const QString rest = without(value, PasteShaper::postalSeparators());
        const qsizetype length = TextUtil::characterCount(rest);
        return length >= 3 && length <= 10 && PasteShaper::isPlausiblePostalCode(rest);
    }
    default:
        return hasLetter(value);
    }
}

bool hasPasswordOrCodeMarker(const FieldContext& context, const QList<SemanticRole>& roles)
{
    QSet<QString> markers = passwordMarkers();
    if (roles.contains(SemanticRole::postalCode)) {
        markers.remove(QStringLiteral("code"));
        markers.remove(QStringLiteral("pin"));
    }
    for (const auto& identifier : {context.fieldIdentifier, context.fieldDOMIdentifier}) {
        if (!identifier)
            continue;
        for (const QString& word : SearchBoxRules::words(*identifier)) {
            for (const QString& marker : markers) {
                if (word.startsWith(marker) || word.endsWith(marker))
                    return true;
            }
        }
    }
    for (const auto& text : {context.fieldPlaceholder, context.fieldLabel}) {
        if (!text)
            continue;
        for (const QString& word : SearchBoxRules::words(*text)) {
            if (markers.contains(word))
                return true;
            if (!word.isEmpty() && hebrewPrefixLetters().contains(word.front()) && markers.contains(word.mid(1)))
                return true;
        }
    }
    return false;
}

bool hasLearnableRole(const std::optional<QString>& role, const std::optional<QString>& subrole)
{
    if (!role || !FieldEligibility::eligibleRoles().contains(*role))
        return false;
    if (subrole == QStringLiteral("AXSearchField") || subrole == QStringLiteral("AXSecureTextField"))
        return false;
    return *role != QStringLiteral("AXTextArea");
}

QList<SemanticRole> learnableRoles(const FieldContext& context, const std::optional<QString>& subrole)
{
    if (!hasLearnableRole(context.fieldRole, subrole) || !context.signature())
        return {};
    const RoleClassifier::NamedRoles named = RoleClassifier::naming(context);
    if (named.roles.isEmpty() || named.roles.contains(SemanticRole::nationalID))
        return {};
    if (hasPasswordOrCodeMarker(context, named.roles))
        return {};
    return named.roles;
}

FieldPrefilter prefilter()
{
    return {&hasLearnableRole, [](const FieldContext& context, const std::optional<QString>& subrole) {
                return !learnableRoles(context, subrole).isEmpty();
            }};
}

} // namespace TypedValueRules

} // namespace gloamer
