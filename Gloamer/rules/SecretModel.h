#pragma once

#include "model/ClipItem.h"
#include "model/SecretVerdict.h"

#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>
#include <vector>

namespace gloamer {

// What a caller knows about where a text came from. A caller that knows nothing passes the default.
struct SecretContext {
    // The classifier's render type; absent means the model classifies the text itself.
    std::optional<RenderType> renderType;
    // The text arrived with the marker of a copy made on another device.
    bool fromOtherDevice = false;
    // The application the text was copied from (desktop-entry id on Linux).
    std::optional<QString> sourceBundleID;

    bool operator==(const SecretContext&) const = default;
};

struct SecretAssessment {
    int score = 0; // 0 to 100
    SecretKind kind = SecretKind::none;

    bool operator==(const SecretAssessment&) const = default;
};

// How likely a text is a secret, and of which kind. Pure and stateless; every table and pattern is
// built once on first use, so assess() may run on any thread at the same time.
namespace SecretModel {

// Never fails: every input, however long or malformed, gets an assessment.
SecretAssessment assess(QStringView text, const SecretContext& context = {});

// Texts longer than this many UTF-8 bytes are scored on their first this-many characters.
inline constexpr qsizetype kLengthCap = 65536;

// --- Definite formats ---------------------------------------------------------------------------
// The assessment of the first definite format the text has; `lower` is the text lower-cased.
std::optional<SecretAssessment> formatMatch(QStringView text, QStringView lower);
bool isSeedPhrase(QStringView text);
bool containsCredentialURL(QStringView text);
bool isAppleGeneratedPassword(QStringView text);
bool isTOTPSeed(QStringView text);

// The 26 vendor token prefixes, in table order, and the two AWS access key id prefixes.
const QStringList& providerPrefixes();
const QStringList& awsAccessKeyPrefixes();

// --- Assignments and credential keys ------------------------------------------------------------
bool containsAssignment(QStringView text);
QStringList keyParts(QStringView key);
std::vector<QStringView> camelWords(const std::vector<QStringView>& characters);
bool isCredentialKey(QStringView key, const QStringList& parts);
bool isAssignedSecretValue(QStringView value, QStringView key, std::optional<QStringView> keyLastPart);
bool isCamelCaseWords(QStringView text);
bool letterFollowsDigit(QStringView text);

// --- Token shape and known non-secrets ----------------------------------------------------------
bool isKnownNonSecret(QStringView text);
bool isIBAN(QStringView text);
bool isOpaqueIdentifier(QStringView text);
// Nothing when the text is not a single token that can be judged by its shape. The value may be
// negative or above 100; callers use it only from 60 up.
std::optional<int> shapeScore(QStringView text, QStringView lower, RenderType classified, const SecretContext& context);

// Lower-cased ids of password managers (macOS bundle ids and the Linux desktop-entry ids of the
// same applications).
bool isPasswordManager(QStringView bundleID);

} // namespace SecretModel

} // namespace gloamer
