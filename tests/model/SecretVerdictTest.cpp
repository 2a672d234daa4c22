#include "model/SecretVerdict.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

using namespace gloamer;

namespace {

SecretVerdict verdict(std::int64_t score, std::int64_t version = 1, bool fromOtherDevice = false,
    std::optional<SecretChoice> choice = std::nullopt, SecretKind kind = SecretKind::token, bool assessedLater = false)
{
    return SecretVerdict{score, kind, fromOtherDevice, choice, version, assessedLater};
}

} // namespace

TEST(SecretVerdictTest, ScoreTiersChangeAtThirtySixtyAndNinety)
{
    const struct Case {
        std::int64_t score;
        SecretTier tier;
    } cases[] = {
        {-5, SecretTier::none},
        {0, SecretTier::none},
        {29, SecretTier::none},
        {30, SecretTier::suspect},
        {59, SecretTier::suspect},
        {60, SecretTier::masked},
        {89, SecretTier::masked},
        {90, SecretTier::certain},
        {100, SecretTier::certain},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(verdict(c.score).tier(), c.tier) << "score " << c.score;
        EXPECT_EQ(secretTierForScore(c.score), c.tier) << "score " << c.score;
    }
}

TEST(SecretVerdictTest, UserChoiceOverridesTheScore)
{
    EXPECT_EQ(verdict(0, 1, false, SecretChoice::secret).tier(), SecretTier::certain);
    EXPECT_EQ(verdict(100, 1, false, SecretChoice::notSecret).tier(), SecretTier::none);
}

TEST(SecretVerdictTest, TiersAreOrdered)
{
    EXPECT_LT(SecretTier::none, SecretTier::suspect);
    EXPECT_LT(SecretTier::suspect, SecretTier::masked);
    EXPECT_LT(SecretTier::masked, SecretTier::certain);
}

TEST(SecretVerdictTest, StoredNamesRoundTripAndAreCaseSensitive)
{
    for (std::size_t i = 0; i < kSecretKindNames.size(); ++i) {
        const auto kind = static_cast<SecretKind>(i);
        EXPECT_EQ(secretKindFromName(secretKindName(kind)), kind);
    }
    EXPECT_EQ(secretKindName(SecretKind::appleGeneratedPassword), "appleGeneratedPassword");
    EXPECT_EQ(secretKindName(SecretKind::credentialURL), "credentialURL");
    EXPECT_EQ(secretKindFromName("PrivateKey"), std::nullopt);
    EXPECT_EQ(secretKindFromName("credentialUrl"), std::nullopt);
    EXPECT_EQ(secretKindFromName(""), std::nullopt);

    EXPECT_EQ(secretChoiceFromName("notSecret"), SecretChoice::notSecret);
    EXPECT_EQ(secretChoiceFromName("secret"), SecretChoice::secret);
    EXPECT_EQ(secretChoiceFromName("Secret"), std::nullopt);
    EXPECT_EQ(secretTierFromName("masked"), SecretTier::masked);
    EXPECT_EQ(secretTierName(SecretTier::certain), "certain");
}

TEST(SecretVerdictTest, MergeTable)
{
    using C = SecretChoice;
    const struct Case {
        const char* name;
        std::optional<SecretVerdict> existing;
        std::optional<SecretVerdict> incoming;
        std::optional<SecretVerdict> expected;
    } cases[] = {
        {"both absent", std::nullopt, std::nullopt, std::nullopt},
        {"no existing keeps incoming unchanged", std::nullopt, verdict(42, 0, true, C::secret),
            verdict(42, 0, true, C::secret)},
        {"no incoming keeps existing unchanged", verdict(42, 1, false, C::notSecret), std::nullopt,
            verdict(42, 1, false, C::notSecret)},
        {"existing choice survives beside the fresh score", verdict(95, 1, false, C::notSecret, SecretKind::jwt, false),
            verdict(20, 0, false, std::nullopt, SecretKind::marker, true),
            verdict(20, 0, false, C::notSecret, SecretKind::marker, true)},
        {"existing choice wins over an incoming choice", verdict(10, 1, false, C::secret),
            verdict(70, 1, false, C::notSecret), verdict(70, 1, false, C::secret)},
        {"incoming choice taken whole", verdict(95, 1), verdict(5, 0, false, C::notSecret, SecretKind::none),
            verdict(5, 0, false, C::notSecret, SecretKind::none)},
        {"same version, same tier: incoming wins", verdict(65, 1, false, std::nullopt, SecretKind::marker),
            verdict(70, 1), verdict(70, 1)},
        {"same version, higher existing tier wins", verdict(95, 1, false, std::nullopt, SecretKind::jwt),
            verdict(70, 1), verdict(95, 1, false, std::nullopt, SecretKind::jwt)},
        {"same version, higher incoming tier wins", verdict(35, 1),
            verdict(60, 1, false, std::nullopt, SecretKind::jwt), verdict(60, 1, false, std::nullopt, SecretKind::jwt)},
        {"older from another device: higher tier wins", verdict(80, 0, true), verdict(10, 1, false),
            verdict(80, 0, true)},
        {"older from another device, incoming higher tier", verdict(10, 0, true), verdict(80, 1, false),
            verdict(80, 1, true)},
        {"older from another device, equal tiers: incoming", verdict(0, 1, false, std::nullopt, SecretKind::none),
            verdict(10, 0, true), verdict(10, 0, true)},
        {"newer existing wins outright", verdict(80, 1, false), verdict(10, 0, false), verdict(80, 1, false)},
        {"newer incoming wins outright, even with a lower tier", verdict(95, 0, false), verdict(10, 1, false),
            verdict(10, 1, false)},
        {"newer from another device wins", verdict(10, 1, true), verdict(95, 0, false), verdict(10, 1, true)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SecretVerdict::merged(c.existing, c.incoming), c.expected) << c.name;
}

TEST(SecretVerdictTest, MergeKeepsFromOtherDeviceWhenEitherHasIt)
{
    const auto merged = SecretVerdict::merged(verdict(20, 1, true, SecretChoice::notSecret), verdict(50, 1, false));
    ASSERT_TRUE(merged);
    EXPECT_TRUE(merged->fromOtherDevice);
    EXPECT_EQ(merged->score, 50);
}

TEST(SecretVerdictTest, JsonDecodingRequiresEveryKeyButChoice)
{
    using namespace SecretVerdictJson;
    const Fields full{.score = 75,
        .kind = "assignment",
        .fromOtherDevice = true,
        .choice = "secret",
        .modelVersion = 1,
        .assessedLater = true};
    EXPECT_EQ(decode(full), verdict(75, 1, true, SecretChoice::secret, SecretKind::assignment, true));

    Fields noChoice = full;
    noChoice.choice.reset();
    ASSERT_TRUE(decode(noChoice));
    EXPECT_EQ(decode(noChoice)->choice, std::nullopt);

    const struct Case {
        const char* name;
        void (*change)(Fields&);
        DecodeError error;
    } failures[] = {
        {"no assessedLater", [](Fields& f) { f.assessedLater.reset(); }, DecodeError::missingKey},
        {"no score", [](Fields& f) { f.score.reset(); }, DecodeError::missingKey},
        {"no kind", [](Fields& f) { f.kind.reset(); }, DecodeError::missingKey},
        {"no fromOtherDevice", [](Fields& f) { f.fromOtherDevice.reset(); }, DecodeError::missingKey},
        {"no modelVersion", [](Fields& f) { f.modelVersion.reset(); }, DecodeError::missingKey},
        {"kind in another case", [](Fields& f) { f.kind = "Assignment"; }, DecodeError::unknownKind},
        {"unknown choice", [](Fields& f) { f.choice = "maybe"; }, DecodeError::unknownChoice},
    };
    for (const Case& c : failures) {
        Fields fields = full;
        c.change(fields);
        const auto decoded = decode(fields);
        ASSERT_FALSE(decoded) << c.name;
        EXPECT_EQ(decoded.error(), c.error) << c.name;
    }
}

TEST(SecretVerdictTest, TierJsonNeedsExactlyOneKnownKey)
{
    using Keys = std::vector<std::string_view>;
    EXPECT_EQ(SecretTierJson::decodeKeys(Keys{"masked"}), SecretTier::masked);
    EXPECT_EQ(SecretTierJson::decodeKeys(Keys{"certain", "colour"}), SecretTier::certain);
    for (const Keys& keys : {Keys{"masked", "certain"}, Keys{}, Keys{"Masked"}}) {
        const auto decoded = SecretTierJson::decodeKeys(keys);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error(), "Invalid number of keys found, expected one.");
    }
}
