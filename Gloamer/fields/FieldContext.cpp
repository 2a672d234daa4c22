#include "fields/FieldContext.h"

#include "platform/TextUtil.h"

namespace gloamer {

namespace {

bool sameText(const std::optional<QString>& a, const std::optional<QString>& b)
{
    if (a.has_value() != b.has_value())
        return false;
    return !a || TextUtil::canonicallyEqual(*a, *b);
}

// A text of white space alone (a no-break space too) names nothing: floating-label forms put one
// space in the placeholder of every field, which would file all of them under one key.
std::optional<QString> textKey(const char* prefix, const std::optional<QString>& text)
{
    if (!text || TextUtil::trimmedWhitespaceAndNewlines(*text).isEmpty())
        return std::nullopt;
    return QString::fromLatin1(prefix) + *text;
}

std::optional<QString> firstNonBlank(const std::optional<QString>& text)
{
    if (!text)
        return std::nullopt;
    QString trimmed = TextUtil::trimmingWhitespaceAndNewlines(*text);
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}

} // namespace

bool FieldContext::operator==(const FieldContext& other) const
{
    return TextUtil::canonicallyEqual(appBundleID, other.appBundleID) && sameText(urlHost, other.urlHost)
        && sameText(fieldRole, other.fieldRole) && sameText(fieldIdentifier, other.fieldIdentifier)
        && sameText(fieldDOMIdentifier, other.fieldDOMIdentifier) && sameText(fieldPlaceholder, other.fieldPlaceholder)
        && sameText(fieldLabel, other.fieldLabel) && labelIsHarvested == other.labelIsHarvested;
}

std::optional<QString> FieldContext::signature() const
{
    std::optional<QString> key;
    if (fieldIdentifier && IdentifierHeuristic::isSignatureWorthy(*fieldIdentifier))
        key = QStringLiteral("id=") + *fieldIdentifier;
    if (!key)
        key = textKey("ph=", fieldPlaceholder);
    if (!key)
        key = textKey("lb=", fieldLabel);
    if (!key && fieldDOMIdentifier && IdentifierHeuristic::isSignatureWorthy(*fieldDOMIdentifier))
        key = QStringLiteral("id=") + *fieldDOMIdentifier;
    if (!key)
        return std::nullopt;
    return appBundleID + u'|' + urlHost.value_or(QString()) + u'|' + *key + QStringLiteral("|role=")
        + fieldRole.value_or(QString());
}

std::optional<QString> FieldContext::displayName() const
{
    if (auto label = firstNonBlank(fieldLabel))
        return label;
    return firstNonBlank(fieldPlaceholder);
}

SignatureParts FieldContext::parseSignature(const QString& signature)
{
    SignatureParts parts;
    // Two splits from the left, the role from the right: a label holding "|" comes back whole.
    const qsizetype first = signature.indexOf(u'|');
    if (first < 0) {
        parts.bundle = signature;
        return parts;
    }
    parts.bundle = signature.left(first);
    const qsizetype second = signature.indexOf(u'|', first + 1);
    if (second < 0) {
        parts.host = signature.mid(first + 1);
        return parts;
    }
    parts.host = signature.mid(first + 1, second - first - 1);
    // Keeping the separator in front lets a key-less "role=..." still be found as the role.
    QString remainder = signature.mid(second);
    const qsizetype role = remainder.lastIndexOf(QStringLiteral("|role="));
    if (role >= 0) {
        parts.role = remainder.mid(role + 6);
        remainder.truncate(role);
    }
    parts.fieldKey = remainder.mid(1);
    return parts;
}

namespace IdentifierHeuristic {

bool isWordy(const QString& text)
{
    if (TextUtil::hasMoreCharactersThan(text, 40))
        return false;
    qsizetype letters = 0;
    TextUtil::forEachCodePoint(text, [&](char32_t c, qsizetype) {
        if (TextUtil::isLetterOrMark(c))
            ++letters;
    });
    if (letters == 0 || text.contains(u':'))
        return false;
    const qsizetype characters = TextUtil::characterCount(text);
    return float(letters) / float(characters) >= 0.5f;
}

bool isSignatureWorthy(const QString& text)
{
    if (!isWordy(text))
        return false;
    int run = 0;
    return !TextUtil::forEachCharacter(text, [&](QStringView character) {
        run = TextUtil::isLetterCharacter(character) ? run + 1 : 0;
        return run < 3;
    });
}

} // namespace IdentifierHeuristic

} // namespace gloamer
