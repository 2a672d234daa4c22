#include "fields/FieldSignatureDisplay.h"

#include "fields/FieldContext.h"
#include "platform/TextUtil.h"

#include <QStringList>

namespace gloamer {

namespace {
const QString separator = QStringLiteral(" \u00b7 ");
}

QString FieldDescription::oneLine() const
{
    QStringList parts;
    if (!field.isEmpty())
        parts << field;
    if (!place.isEmpty())
        parts << place;
    return parts.join(separator);
}

FieldDescription FieldSignatureDisplay::describe(const QString& signature, const AppNameLookup& appName)
{
    const SignatureParts parts = FieldContext::parseSignature(signature);
    QString app;
    if (!parts.bundle.isEmpty()) {
        const std::optional<QString> name = appName ? appName(parts.bundle) : std::nullopt;
        app = name && !name->isEmpty() ? *name : parts.bundle;
    }
    QString key = parts.fieldKey;
    for (const char* prefix : {"lb=", "ph=", "id="}) {
        if (key.startsWith(QLatin1String(prefix))) {
            key = key.mid(3);
            break;
        }
    }
    // A blank placeholder once keyed fields too; such a key names nothing to show.
    if (TextUtil::trimmedWhitespaceAndNewlines(key).isEmpty())
        key.clear();
    FieldDescription description;
    for (const QString* candidate : std::initializer_list<const QString*>{&key, &parts.host, &app}) {
        if (!candidate->isEmpty()) {
            description.field = *candidate;
            break;
        }
    }
    QStringList place;
    for (const QString* candidate : std::initializer_list<const QString*>{&app, &parts.host}) {
        if (!candidate->isEmpty() && *candidate != description.field)
            place << *candidate;
    }
    description.place = place.join(separator);
    return description;
}

} // namespace gloamer
