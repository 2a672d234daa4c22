#include "suggestions/LearnedValues.h"

#include "platform/TextRegex.h"
#include "platform/TextUtil.h"

namespace gloamer::LearnedValues {

bool isOverLengthLimit(QStringView value)
{
    if (!TextUtil::isLongerInUtf8Than(value, kMaxValueLength))
        return false;
    return TextUtil::hasMoreCharactersThan(value, kMaxValueLength);
}

bool isEmailShaped(QStringView text)
{
    static const TextRegex pattern(u"^[A-Z0-9._%+\\-]+@[A-Z0-9.\\-]+\\.[A-Z]{2,}$", TextRegex::CaseInsensitive);
    return pattern.matchesEntirely(text);
}

QString normalizedSpelling(const QString& value)
{
    return isEmailShaped(value) ? TextUtil::lowercased(value) : value;
}

QString comparisonForm(const QString& value)
{
    return TextUtil::normalizedNFC(normalizedSpelling(TextUtil::trimmingWhitespaceAndNewlines(value)));
}

bool sameValue(QStringView a, QStringView b)
{
    return TextUtil::canonicallyEqual(a, b);
}

QString valueKey(QStringView value)
{
    // NFC is unique per equivalence class.
    return TextUtil::normalizedNFC(value);
}

QString signatureDigest(const QString& signature)
{
    quint64 hash = 14695981039346656037ull;
    for (const char byte : signature.toUtf8()) {
        hash ^= quint8(byte);
        hash *= 1099511628211ull;
    }
    return QString::number(hash, 36).left(8);
}

namespace {

template <typename Entry> void absorbCommon(Entry& into, const Entry& other)
{
    into.count = addingUses(into.count, other.count);
    if (other.lastUsed >= into.lastUsed)
        into.lastUsed = other.lastUsed;
    if (into.typedOnly.value_or(false) && other.typedOnly.value_or(false))
        into.typedOnly = true;
    else
        into.typedOnly.reset();
}

} // namespace

void absorb(FieldSuggestion& into, const FieldSuggestion& other)
{
    absorbCommon(into, other);
}

void absorb(RoleValue& into, const RoleValue& other)
{
    absorbCommon(into, other);
    for (const QString& digest : other.promotingSignatures) {
        if (!into.promotingSignatures.contains(digest))
            into.promotingSignatures.append(digest);
    }
    if (into.promotingSignatures.size() > 8)
        into.promotingSignatures = into.promotingSignatures.mid(into.promotingSignatures.size() - 8);
}

} // namespace gloamer::LearnedValues
