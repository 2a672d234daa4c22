#pragma once

#include "platform/TextRegex.h"

#include <QStringList>
#include <QStringView>

#include <array>
#include <vector>

// The compiled patterns and literal tables of the secret rules, built once on first use under a
// thread-safe static initialisation and only read afterwards.
namespace gloamer::SecretPatterns {

// A fixed set of literal strings searched in one pass. It guards the patterns that are alternations
// of literals: when no literal occurs, the pattern cannot match and the regular expression engine,
// which is far slower over long texts, is not run at all.
class LiteralSet {
public:
    LiteralSet() = default;
    explicit LiteralSet(const QStringList& literals);
    // True when any of the literals occurs anywhere in the text (case-sensitive).
    bool foundIn(QStringView text) const;

private:
    QStringList m_literals;
    // Indices into m_literals by the literal's first code unit; ASCII only, others go to m_other.
    std::array<std::vector<int>, 128> m_byFirst;
    std::vector<int> m_other;
};

struct Patterns {
    // Definite formats.
    TextRegex jwt;
    TextRegex provider;
    TextRegex aws;
    TextRegex credentialTail;
    TextRegex otpauth;
    TextRegex bearer;
    TextRegex basicAuth;
    TextRegex applePassword;
    TextRegex base32;

    // Marker rules.
    TextRegex opaqueToken;
    TextRegex credentialMarker;
    TextRegex vendorMarker;

    // Known non-secrets, opaque identifiers and readable names.
    TextRegex hexColour;
    TextRegex drivePath;
    TextRegex isoDate;
    TextRegex iban;
    TextRegex ups;
    TextRegex s10;
    TextRegex semver;
    TextRegex dataURI;
    TextRegex imageBase64;
    TextRegex base64Token;
    TextRegex reverseDNS;
    TextRegex snake;

    // Assignments.
    TextRegex assignment;
    TextRegex assignmentCodeHead;
    TextRegex assignmentPlainCall;

    LiteralSet providerPrefixSet;
    LiteralSet awsPrefixSet;
    LiteralSet credentialMarkerSet;
    LiteralSet vendorMarkerSet;

    QStringList providerPrefixes; // table order
    QStringList awsPrefixes; // long-term, temporary
    QStringList credentialMarkers; // lower case
    QStringList vendorMarkers;
};

const Patterns& get();

// The text (already lower-cased) holds one of the credential markers.
bool hasCredentialMarker(QStringView lower);
// The text holds one of the vendor markers, anywhere.
bool hasVendorMarker(QStringView text);

// Escapes every pattern metacharacter so the text matches literally.
QString escapedLiteral(QStringView text);

} // namespace gloamer::SecretPatterns
