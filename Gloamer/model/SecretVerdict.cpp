#include "model/SecretVerdict.h"

#include <algorithm>

namespace gloamer {

namespace {

template <typename Enum, std::size_t N>
std::optional<Enum> fromName(const std::array<std::string_view, N>& names, std::string_view name)
{
    const auto it = std::find(names.begin(), names.end(), name);
    if (it == names.end())
        return std::nullopt;
    return static_cast<Enum>(it - names.begin());
}

// Between two verdicts without a choice, the one with the higher score tier; incoming on a tie.
const SecretVerdict& higherTier(const SecretVerdict& existing, const SecretVerdict& incoming)
{
    return secretTierForScore(existing.score) > secretTierForScore(incoming.score) ? existing : incoming;
}

} // namespace

std::string_view secretKindName(SecretKind kind)
{
    return kSecretKindNames[static_cast<std::size_t>(kind)];
}

std::optional<SecretKind> secretKindFromName(std::string_view name)
{
    return fromName<SecretKind>(kSecretKindNames, name);
}

std::string_view secretChoiceName(SecretChoice choice)
{
    return kSecretChoiceNames[static_cast<std::size_t>(choice)];
}

std::optional<SecretChoice> secretChoiceFromName(std::string_view name)
{
    return fromName<SecretChoice>(kSecretChoiceNames, name);
}

std::string_view secretTierName(SecretTier tier)
{
    return kSecretTierNames[static_cast<std::size_t>(tier)];
}

std::optional<SecretTier> secretTierFromName(std::string_view name)
{
    return fromName<SecretTier>(kSecretTierNames, name);
}

SecretTier secretTierForScore(std::int64_t score)
{
    if (score >= kCertainScore)
        return SecretTier::certain;
    if (score >= kMaskedScore)
        return SecretTier::masked;
    if (score >= kSuspectScore)
        return SecretTier::suspect;
    return SecretTier::none;
}

SecretTier SecretVerdict::tier() const
{
    if (choice == SecretChoice::secret)
        return SecretTier::certain;
    if (choice == SecretChoice::notSecret)
        return SecretTier::none;
    return secretTierForScore(score);
}

std::optional<SecretVerdict> SecretVerdict::merged(
    const std::optional<SecretVerdict>& existing, const std::optional<SecretVerdict>& incoming)
{
    if (!existing)
        return incoming;
    if (!incoming)
        return existing;

    const SecretVerdict& old = *existing;
    const SecretVerdict& fresh = *incoming;
    SecretVerdict result;

    if (old.choice) {
        // A user decision survives a repeated capture, beside the fresh score.
        result = fresh;
        result.choice = old.choice;
    } else if (fresh.choice) {
        result = fresh;
    } else if (old.modelVersion == fresh.modelVersion) {
        result = higherTier(old, fresh);
    } else {
        const SecretVerdict& newer = old.modelVersion > fresh.modelVersion ? old : fresh;
        const SecretVerdict& older = old.modelVersion > fresh.modelVersion ? fresh : old;
        if (newer.fromOtherDevice)
            result = newer;
        else if (older.fromOtherDevice)
            result = higherTier(old, fresh);
        else
            result = newer;
    }

    result.fromOtherDevice = old.fromOtherDevice || fresh.fromOtherDevice;
    return result;
}

namespace SecretVerdictJson {

std::expected<SecretVerdict, DecodeError> decode(const Fields& fields)
{
    if (!fields.score || !fields.kind || !fields.fromOtherDevice || !fields.modelVersion || !fields.assessedLater)
        return std::unexpected(DecodeError::missingKey);

    const std::optional<SecretKind> kind = secretKindFromName(*fields.kind);
    if (!kind)
        return std::unexpected(DecodeError::unknownKind);

    std::optional<SecretChoice> choice;
    if (fields.choice) {
        choice = secretChoiceFromName(*fields.choice);
        if (!choice)
            return std::unexpected(DecodeError::unknownChoice);
    }

    return SecretVerdict{
        .score = *fields.score,
        .kind = *kind,
        .fromOtherDevice = *fields.fromOtherDevice,
        .choice = choice,
        .modelVersion = *fields.modelVersion,
        .assessedLater = *fields.assessedLater,
    };
}

} // namespace SecretVerdictJson

namespace SecretTierJson {

std::expected<SecretTier, std::string_view> decodeKeys(std::span<const std::string_view> keys)
{
    std::optional<SecretTier> found;
    int known = 0;
    for (std::string_view key : keys) {
        if (const auto tier = secretTierFromName(key)) {
            found = tier;
            ++known;
        }
    }
    if (known != 1)
        return std::unexpected(kKeyCountError);
    return *found;
}

} // namespace SecretTierJson

} // namespace gloamer
