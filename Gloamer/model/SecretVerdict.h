#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string_view>

namespace gloamer {

// What kind of secret the model recognised. Stored by its case name.
enum class SecretKind {
    none,
    privateKey,
    seedPhrase,
    jwt,
    providerToken,
    credentialURL,
    bearerToken,
    appleGeneratedPassword,
    assignment,
    totpSeed,
    opaqueIdentifier,
    marker,
    token,
    password,
};

// The stored names, indexed by the enum value. Names are case-sensitive: "PrivateKey" is no kind.
inline constexpr std::array<std::string_view, 14> kSecretKindNames = {
    "none",
    "privateKey",
    "seedPhrase",
    "jwt",
    "providerToken",
    "credentialURL",
    "bearerToken",
    "appleGeneratedPassword",
    "assignment",
    "totpSeed",
    "opaqueIdentifier",
    "marker",
    "token",
    "password",
};

std::string_view secretKindName(SecretKind kind);
std::optional<SecretKind> secretKindFromName(std::string_view name);

// The user's explicit decision about one value.
enum class SecretChoice { notSecret, secret };

inline constexpr std::array<std::string_view, 2> kSecretChoiceNames = {"notSecret", "secret"};

std::string_view secretChoiceName(SecretChoice choice);
std::optional<SecretChoice> secretChoiceFromName(std::string_view name);

// How a clip is treated: shown masked, kept off the disk, learned, suggested. Ordered as declared,
// so the built-in comparison operators of the scoped enum compare tiers.
enum class SecretTier { none, suspect, masked, certain };

inline constexpr std::array<std::string_view, 4> kSecretTierNames = {"none", "suspect", "masked", "certain"};

std::string_view secretTierName(SecretTier tier);
std::optional<SecretTier> secretTierFromName(std::string_view name);

// Score thresholds of the tiers; anything below suspect is none, negative scores included.
inline constexpr std::int64_t kSuspectScore = 30;
inline constexpr std::int64_t kMaskedScore = 60;
inline constexpr std::int64_t kCertainScore = 90;

// Tier by score alone (no user choice considered).
SecretTier secretTierForScore(std::int64_t score);

struct SecretVerdict {
    // Version of the scoring that produced score and kind. 0 marks a verdict the current model has
    // not produced; the background re-scoring replaces such verdicts when they carry no choice.
    static constexpr std::int64_t kCurrentModelVersion = 1;

    std::int64_t score = 0;
    SecretKind kind = SecretKind::none;
    bool fromOtherDevice = false;
    std::optional<SecretChoice> choice;
    std::int64_t modelVersion = 0;
    bool assessedLater = false;

    SecretTier tier() const;

    // The verdict kept when a new capture repeats the content of a clip already in the history.
    static std::optional<SecretVerdict> merged(
        const std::optional<SecretVerdict>& existing, const std::optional<SecretVerdict>& incoming);

    bool operator==(const SecretVerdict&) const = default;
};

// The JSON form, for the record codec. The verdict is an object with these keys, written in this
// order; "choice" is left out (never null) when there is no choice.
namespace SecretVerdictJson {

inline constexpr std::string_view kScore = "score";
inline constexpr std::string_view kKind = "kind";
inline constexpr std::string_view kFromOtherDevice = "fromOtherDevice";
inline constexpr std::string_view kChoice = "choice";
inline constexpr std::string_view kModelVersion = "modelVersion";
inline constexpr std::string_view kAssessedLater = "assessedLater";

inline constexpr std::array<std::string_view, 6> kKeyOrder = {
    kScore,
    kKind,
    kFromOtherDevice,
    kChoice,
    kModelVersion,
    kAssessedLater,
};

// What the codec found in the object, each key already checked for its JSON type. A key of the
// wrong JSON type makes the verdict undecodable: the codec fails before calling decode(). For
// "choice", absent and null both mean no choice and are given as std::nullopt.
struct Fields {
    std::optional<std::int64_t> score;
    std::optional<std::string_view> kind;
    std::optional<bool> fromOtherDevice;
    std::optional<std::string_view> choice;
    std::optional<std::int64_t> modelVersion;
    std::optional<bool> assessedLater;
};

enum class DecodeError { missingKey, unknownKind, unknownChoice };

// There are no defaults: a missing required key or an unknown kind or choice fails.
std::expected<SecretVerdict, DecodeError> decode(const Fields& fields);

} // namespace SecretVerdictJson

// The JSON form of a tier: an object with exactly one key, the case name, whose value is an empty
// object ({"masked":{}}). Nothing stores a tier; this exists so a tier can travel as JSON.
namespace SecretTierJson {

inline constexpr std::string_view kKeyCountError = "Invalid number of keys found, expected one.";

// Takes the keys of the object. Unknown keys are ignored; exactly one known key must remain, else
// the result is the type-mismatch error text kKeyCountError.
std::expected<SecretTier, std::string_view> decodeKeys(std::span<const std::string_view> keys);

} // namespace SecretTierJson

} // namespace gloamer
