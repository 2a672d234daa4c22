#pragma once

#include <QString>

#include <optional>

namespace gloamer {

// The pieces of a stored field signature, split back apart. A malformed signature gives empty parts.
struct SignatureParts {
    QString bundle;
    QString host;
    QString fieldKey;
    QString role;
    bool operator==(const SignatureParts&) const = default;
};

// What is known about one form field of another application. Learned values are filed under its
// signature, so every text here is used exactly as read: two spellings of a label are two fields.
struct FieldContext {
    QString appBundleID;
    std::optional<QString> urlHost;
    std::optional<QString> fieldRole;
    std::optional<QString> fieldIdentifier;
    std::optional<QString> fieldDOMIdentifier;
    std::optional<QString> fieldPlaceholder;
    std::optional<QString> fieldLabel;
    // The label was looked for among neighbouring static texts (even when none was found there).
    bool labelIsHarvested = false;

    // Texts compare by canonical equivalence.
    bool operator==(const FieldContext& other) const;

    // "bundle|host|key|role=role"; nullopt when nothing stable names the field.
    std::optional<QString> signature() const;
    // The label, else the placeholder, trimmed; nullopt when both are blank.
    std::optional<QString> displayName() const;

    static SignatureParts parseSignature(const QString& signature);
};

// Whether an identifier is stable enough to key learned values: generated ids ("x7f3:12") are not.
namespace IdentifierHeuristic {
bool isWordy(const QString& text);
bool isSignatureWorthy(const QString& text);
} // namespace IdentifierHeuristic

} // namespace gloamer
