#include "settings/RememberedValues.h"

#include "platform/TextUtil.h"

#include <QRegularExpression>

#include <algorithm>

namespace gloamer {

QString RememberedValues::Row::key() const
{
    if (const auto* field = std::get_if<FieldSource>(&source))
        return QStringLiteral("f\x1f") + field->signature + u'\x1f' + value;
    return QStringLiteral("k\x1f") + QString(storedName(std::get<KindSource>(source).role)) + u'\x1f' + value;
}

qsizetype RememberedValues::forFieldCount() const
{
    qsizetype count = 0;
    for (const auto& values : entries)
        count += values.size();
    return count;
}

qsizetype RememberedValues::byKindCount() const
{
    qsizetype count = 0;
    for (const auto& values : roles)
        count += values.size();
    return count;
}

bool RememberedValues::hasTyped() const
{
    for (const auto& values : entries)
        for (const FieldSuggestion& entry : values)
            if (entry.typedOnly.value_or(false))
                return true;
    for (const auto& values : roles)
        for (const RoleValue& value : values)
            if (value.typedOnly.value_or(false))
                return true;
    return false;
}

bool RememberedValues::ranked(qint64 countA, const QDateTime& lastUsedA, const QStringList& keyA, qint64 countB,
    const QDateTime& lastUsedB, const QStringList& keyB)
{
    if (countA != countB)
        return countA > countB;
    if (lastUsedA != lastUsedB)
        return lastUsedA > lastUsedB;
    // Ordinary string ordering, string by string; a prefix comes first.
    return std::lexicographical_compare(keyA.begin(), keyA.end(), keyB.begin(), keyB.end(),
        [](const QString& a, const QString& b) { return QString::compare(a, b) < 0; });
}

QString RememberedValues::roleName(SemanticRole role)
{
    switch (role) {
    case SemanticRole::givenName:
        return QStringLiteral("First name");
    case SemanticRole::familyName:
        return QStringLiteral("Last name");
    case SemanticRole::fullName:
        return QStringLiteral("Full name");
    case SemanticRole::email:
        return QStringLiteral("Email");
    case SemanticRole::tel:
        return QStringLiteral("Phone");
    case SemanticRole::streetAddress:
        return QStringLiteral("Street address");
    case SemanticRole::city:
        return QStringLiteral("City");
    case SemanticRole::postalCode:
        return QStringLiteral("Postal code");
    case SemanticRole::country:
        return QStringLiteral("Country");
    case SemanticRole::organization:
        return QStringLiteral("Organization");
    case SemanticRole::nationalID:
        return QStringLiteral("National ID");
    }
    return {};
}

QString RememberedValues::byKindFooter()
{
    return QStringLiteral("Values Gloamer offers in any field of that kind, once you have used them in two places or "
                          "twice.");
}

QString RememberedValues::shortened(const QString& value)
{
    // A one-line label draws a line break as a second line that the row then clips: an address
    // learned from a text area reads as one line of words instead.
    static const QRegularExpression lineBreaks(QStringLiteral("\\r\\n|[\\n\\r\\v\\f\\x{85}\\x{2028}\\x{2029}]"));
    QString oneLine = value;
    oneLine.replace(lineBreaks, QStringLiteral(" "));
    // Counted as the user sees characters: an emoji is one, and a cut never splits one.
    if (!TextUtil::hasMoreCharactersThan(oneLine, 44))
        return oneLine;
    return TextUtil::prefixCharacters(oneLine, 44).toString() + QChar(0x2026);
}

QString RememberedValues::usesText(qint64 uses)
{
    return uses == 1 ? QStringLiteral("1 use") : QStringLiteral("%1 uses").arg(uses);
}

std::vector<RememberedValues::Row> RememberedValues::rows(
    Segment segment, const FieldSignatureDisplay::AppNameLookup& appName) const
{
    std::vector<Row> result;
    if (segment == Segment::byKind) {
        for (SemanticRole role : allSemanticRoles) {
            QList<RoleValue> values = roles.value(role);
            std::stable_sort(values.begin(), values.end(), [](const RoleValue& a, const RoleValue& b) {
                if (a.count != b.count)
                    return a.count > b.count;
                if (a.lastUsed != b.lastUsed)
                    return a.lastUsed > b.lastUsed;
                return QString::compare(a.value, b.value) < 0;
            });
            for (const RoleValue& value : values) {
                const QString where = value.isPromoted()
                    ? QStringLiteral("offered on new sites")
                    : QStringLiteral("used in %1 of 2 places").arg(value.promotingSignatures.size());
                result.push_back(Row{KindSource{role}, value.value, roleName(role) + QStringLiteral(" \u00B7 ") + where,
                    value.count, value.typedOnly.value_or(false)});
            }
        }
        return result;
    }
    struct Pair {
        const QString* signature;
        const FieldSuggestion* entry;
    };
    std::vector<Pair> pairs;
    pairs.reserve(std::size_t(forFieldCount()));
    for (auto it = entries.cbegin(); it != entries.cend(); ++it)
        for (const FieldSuggestion& entry : it.value())
            pairs.push_back({&it.key(), &entry});
    // The hash's order is arbitrary; the key's last part (the signature) makes the order total.
    // The same order as `ranked` with the key (value, signature), without building the keys.
    std::stable_sort(pairs.begin(), pairs.end(), [](const Pair& a, const Pair& b) {
        if (a.entry->count != b.entry->count)
            return a.entry->count > b.entry->count;
        if (a.entry->lastUsed != b.entry->lastUsed)
            return a.entry->lastUsed > b.entry->lastUsed;
        if (const int byValue = QString::compare(a.entry->value, b.entry->value); byValue != 0)
            return byValue < 0;
        return QString::compare(*a.signature, *b.signature) < 0;
    });
    // Many values share a field: describe each signature once.
    QHash<QString, QString> details;
    result.reserve(pairs.size());
    for (const Pair& pair : pairs) {
        auto detail = details.find(*pair.signature);
        if (detail == details.end())
            detail
                = details.insert(*pair.signature, FieldSignatureDisplay::describe(*pair.signature, appName).oneLine());
        result.push_back(Row{
            FieldSource{*pair.signature}, pair.entry->value, *detail, pair.entry->count, pair.entry->isTypedOnly()});
    }
    return result;
}

} // namespace gloamer
