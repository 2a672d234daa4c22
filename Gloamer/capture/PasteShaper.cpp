#include "capture/PasteShaper.h"

#include "rules/SecretModel.h"
#include "core/DebugLog.h"
#include "platform/TextUtil.h"

#include <QUrl>

#include <unicode/uchar.h>

#include <cmath>

namespace gloamer::PasteShaper {

namespace {

constexpr char32_t kNoBreakSpace = 0x00A0;
constexpr char32_t kNarrowNoBreakSpace = 0x202F;

bool isPostalSeparator(char32_t c)
{
    return postalSeparators().contains(c);
}

bool isTelSeparator(char32_t c)
{
    return telSeparators().contains(c);
}

// The text without the characters `drop` selects; nothing when nothing was removed.
template <typename Predicate> std::optional<QString> without(QStringView text, Predicate drop)
{
    QString kept;
    kept.reserve(text.size());
    bool removed = false;
    TextUtil::forEachCodePoint(text, [&](char32_t c, qsizetype) {
        if (drop(c))
            removed = true;
        else
            kept.append(QString::fromUcs4(&c, 1));
    });
    if (!removed)
        return std::nullopt;
    return kept;
}

bool longerThanLimit(const QString& value)
{
    // UTF-16 length bounds the character count from above, so only a long string is ever counted.
    if (value.size() <= kMaxLength)
        return false;
    return TextUtil::characterCount(value) > kMaxLength;
}

// A digit in the sense of a telephone number: any character whose numeric value is a whole number
// (decimal digits of every script, but not a fraction such as "½").
bool hasWholeNumberValue(char32_t c)
{
    const double value = u_getNumericValue(UChar32(c));
    return value != U_NO_NUMERIC_VALUE && value >= 0 && std::floor(value) == value;
}

void note(const char* message)
{
    DebugLog::shared().debug(QStringLiteral("shape"), [message] { return QString::fromLatin1(message); });
}

} // namespace

const QSet<char32_t>& postalSeparators()
{
    static const QSet<char32_t> set{U' ', kNoBreakSpace, kNarrowNoBreakSpace, U'-'};
    return set;
}

const QSet<char32_t>& telSeparators()
{
    static const QSet<char32_t> set = postalSeparators() + QSet<char32_t>{U'(', U')', U'.'};
    return set;
}

const QStringList& trackingParameters()
{
    static const QStringList names{QStringLiteral("utm_source"), QStringLiteral("utm_medium"),
        QStringLiteral("utm_campaign"), QStringLiteral("utm_term"), QStringLiteral("utm_content"),
        QStringLiteral("utm_id"), QStringLiteral("fbclid"), QStringLiteral("gclid"), QStringLiteral("dclid"),
        QStringLiteral("msclkid"), QStringLiteral("mc_eid"), QStringLiteral("mc_cid"), QStringLiteral("igshid"),
        QStringLiteral("twclid"), QStringLiteral("si"), QStringLiteral("_ga")};
    return names;
}

bool isDialable(QStringView text)
{
    QStringView rest = text;
    if (rest.startsWith(u'+'))
        rest = rest.mid(1);
    if (rest.isEmpty())
        return false;
    bool allDigits = true;
    TextUtil::forEachCodePoint(rest, [&](char32_t c, qsizetype) {
        if (!hasWholeNumberValue(c))
            allDigits = false;
    });
    return allDigits;
}

int longestLetterRun(QStringView text)
{
    int longest = 0;
    int current = 0;
    TextUtil::forEachCodePoint(text, [&](char32_t c, qsizetype) {
        if (TextUtil::isLetter(c)) {
            ++current;
            longest = std::max(longest, current);
        } else {
            current = 0;
        }
    });
    return longest;
}

bool isPlausiblePostalCode(QStringView text)
{
    if (TextUtil::characterCount(text) > 10)
        return false;
    if (!TextUtil::containsNumber(text))
        return false;
    bool onlyLettersAndDigits = true;
    TextUtil::forEachCodePoint(text, [&](char32_t c, qsizetype) {
        if (!TextUtil::isLetter(c) && !TextUtil::isNumber(c))
            onlyLettersAndDigits = false;
    });
    if (!onlyLettersAndDigits)
        return false;
    return longestLetterRun(text) < 4;
}

std::optional<QString> strippedPhone(QStringView text)
{
    auto stripped = without(text, isTelSeparator);
    if (!stripped || !isDialable(*stripped))
        return std::nullopt;
    return stripped;
}

std::optional<QString> strippedPostalCode(QStringView text)
{
    auto stripped = without(text, isPostalSeparator);
    if (!stripped || !isPlausiblePostalCode(*stripped))
        return std::nullopt;
    return stripped;
}

std::optional<QString> withoutTrackingParameters(const QString& link)
{
    const QUrl url(link, QUrl::StrictMode);
    if (!url.isValid() || !url.hasQuery())
        return std::nullopt;
    const qsizetype question = link.indexOf(u'?');
    if (question < 0)
        return std::nullopt;
    const qsizetype hash = link.indexOf(u'#', question + 1);
    const qsizetype queryEnd = hash < 0 ? link.size() : hash;
    const QString query = link.mid(question + 1, queryEnd - question - 1);

    const QStringList pieces = query.split(u'&', Qt::KeepEmptyParts);
    QStringList kept;
    for (const QString& piece : pieces) {
        const qsizetype equals = piece.indexOf(u'=');
        const QString name = equals < 0 ? piece : piece.left(equals);
        if (!trackingParameters().contains(TextUtil::lowercased(name)))
            kept << piece;
    }
    if (kept.size() == pieces.size())
        return std::nullopt;
    kept.removeAll(QString());

    if (kept.isEmpty())
        return link.left(question) + link.mid(queryEnd);
    return link.left(question + 1) + kept.join(u'&') + link.mid(queryEnd);
}

QString shape(const QString& value, const QList<SemanticRole>& roles, RenderType type, bool enabled)
{
    if (!enabled)
        return value;
    if (longerThanLimit(value))
        return value;
    SecretContext context;
    context.renderType = type;
    if (SecretModel::assess(value, context).score >= 30)
        return value;

    if (roles.contains(SemanticRole::tel)) {
        if (auto phone = strippedPhone(value)) {
            note("role=tel transform=separators");
            return *phone;
        }
    }
    if (roles.contains(SemanticRole::postalCode)) {
        if (auto postal = strippedPostalCode(value)) {
            note("role=postalCode transform=separators");
            return *postal;
        }
    }
    if (type == RenderType::link) {
        if (auto link = withoutTrackingParameters(value)) {
            note("type=link transform=trackingParameters");
            return *link;
        }
    }
    return value;
}

} // namespace gloamer::PasteShaper
