#include "notch/NotchArrowRules.h"

#include "platform/TextUtil.h"

namespace gloamer::NotchArrowRules {

namespace {
constexpr qsizetype kLongest = 40;
constexpr qsizetype kMostBytesLooked = 512;

QString folded(const std::optional<QString>& text)
{
    return text ? text->trimmed().toLower() : QString();
}
} // namespace

QString announcement(int index, int count, const QString& value)
{
    return QStringLiteral("Value %1 of %2: %3").arg(index + 1).arg(count).arg(value);
}

QStringList filter(const QStringList& values, const QString& trimmedPrefix)
{
    if (trimmedPrefix.isEmpty())
        return values;
    const QString prefix = trimmedPrefix.toLower();
    QStringList kept;
    for (const QString& value : values) {
        if (value.toLower().startsWith(prefix))
            kept.append(value);
    }
    return kept;
}

bool equalsPlaceholderOrLabel(
    const QString& text, const std::optional<QString>& placeholder, const std::optional<QString>& label)
{
    const QString t = text.trimmed().toLower();
    const QString p = folded(placeholder);
    if (!p.isEmpty() && p == t)
        return true;
    const QString l = folded(label);
    return !l.isEmpty() && l == t;
}

FieldEmptiness emptiness(
    const ValueRead& read, const std::optional<QString>& placeholder, const std::optional<QString>& label)
{
    if (read.isFailed())
        return FieldEmptiness::unknown;
    const QString& text = *read.text;
    if (text.isEmpty())
        return FieldEmptiness::empty;
    // Long texts are not worth comparing: no placeholder is that long.
    if (TextUtil::isLongerInUtf8Than(text, kMostBytesLooked))
        return FieldEmptiness::hasText;
    if (text.trimmed().isEmpty())
        return FieldEmptiness::unknown;
    if (equalsPlaceholderOrLabel(text, placeholder, label))
        return FieldEmptiness::unknown;
    return FieldEmptiness::hasText;
}

QString cut(const QString& value)
{
    if (!TextUtil::hasMoreCharactersThan(value, kLongest))
        return value;
    return TextUtil::prefixCharacters(value, kLongest).toString() + QStringLiteral("…");
}

} // namespace gloamer::NotchArrowRules
