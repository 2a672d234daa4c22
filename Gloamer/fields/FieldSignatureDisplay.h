#pragma once

#include <QString>

#include <functional>
#include <optional>

namespace gloamer {

// A stored field shown to the user: what the field is, and where.
struct FieldDescription {
    QString field;
    QString place; // may be empty

    // "field · place", leaving out an empty part.
    QString oneLine() const;
    bool operator==(const FieldDescription&) const = default;
};

namespace FieldSignatureDisplay {

using AppNameLookup = std::function<std::optional<QString>(const QString& bundleID)>;

FieldDescription describe(const QString& signature, const AppNameLookup& appName);

} // namespace FieldSignatureDisplay

} // namespace gloamer
