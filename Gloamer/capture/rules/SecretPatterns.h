#pragma once

#include "platform/TextRegex.h"

#include <QStringList>
#include <QStringView>

// The compiled patterns and literal tables of the secret rules, built once on first use under a
// thread-safe static initialisation and only read afterwards.
namespace gloamer::SecretPatterns {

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

    QStringList providerPrefixes;      // table order
    QStringList awsPrefixes;           // long-term, temporary
    QStringList credentialMarkers;     // lower case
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
