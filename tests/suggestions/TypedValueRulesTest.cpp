#include "suggestions/TypedValueRules.h"

#include <gtest/gtest.h>

namespace gloamer {
namespace {

using R = SemanticRole;
using V = TypedValueVerdict;
using S = TypedSkipReason;

struct VerdictCase {
    const char* name;
    QString value;
    QList<SemanticRole> roles;
    std::optional<QString> clipboard;
    V expected;
};

const QString kBaseline = QStringLiteral("Old@Example.com");

FieldContext form()
{
    FieldContext context;
    context.appBundleID = QStringLiteral("org.example.form");
    context.fieldRole = QStringLiteral("AXTextField");
    context.fieldIdentifier = QStringLiteral("contact");
    context.fieldPlaceholder = QStringLiteral("Your name");
    context.fieldLabel = QStringLiteral("Contact");
    return context;
}

const VerdictCase verdictCases[] = {
    {"only_spaces_and_breaks", QStringLiteral(" \n\t "), {R::email}, {}, V::skip(S::empty)},
    {"256_characters_pass_length", QString(256, u'a'), {R::givenName}, {}, V::learn(QString(256, u'a'))},
    {"257_characters", QString(257, u'a'), {R::givenName}, {}, V::skip(S::tooLong)},
    {"inner_line_feed", QStringLiteral("Ada\nLovelace"), {R::fullName}, {}, V::skip(S::multiLine)},
    {"inner_line_separator", QStringLiteral("Ada\u2028Lovelace"), {R::fullName}, {}, V::skip(S::multiLine)},
    {"address_differs_in_case_only", QStringLiteral("old@example.COM"), {R::email}, {}, V::skip(S::unchanged)},
    {"placeholder_with_spaces", QStringLiteral("  Your name "), {R::fullName}, {},
        V::skip(S::matchesPlaceholderOrLabel)},
    {"label", QStringLiteral("Contact"), {R::fullName}, {}, V::skip(S::matchesPlaceholderOrLabel)},
    {"clipboard", QStringLiteral("Ada Lovelace"), {R::fullName}, QStringLiteral(" Ada Lovelace\n"),
        V::skip(S::matchesClipboard)},
    {"long_clipboard_not_compared", QString(257, u'b'), {R::fullName}, QString(257, u'b'), V::skip(S::tooLong)},
    {"secret", QStringLiteral("Xq7mK2pLw9Rt4vBn8cZs"), {R::givenName}, {}, V::skip(S::secret)},
    {"luhn_card_spaced", QStringLiteral("4111 1111 1111 1111"), {R::tel}, {}, V::skip(S::cardNumber)},
    {"luhn_card_hyphens", QStringLiteral("4111-1111-1111-1111"), {R::fullName}, {}, V::skip(S::cardNumber)},
    {"failing_luhn_is_no_card", QStringLiteral("4111 1111 1111 1112"), {R::fullName}, {}, V::skip(S::doesNotFitRole)},
    {"plus_is_never_a_card", QStringLiteral("+4111111111111111"), {R::tel}, {}, V::skip(S::doesNotFitRole)},
    {"either_or_address", QStringLiteral(" ada@x.org "), {R::email, R::tel}, {}, V::learn("ada@x.org")},
    {"either_or_digits", QStringLiteral("050-123-4567"), {R::email, R::tel}, {}, V::learn("050-123-4567")},
    {"either_or_neither", QStringLiteral("Ada"), {R::email, R::tel}, {}, V::skip(S::doesNotFitRole)},
    {"two_name_roles", QStringLiteral("Ada"), {R::givenName, R::familyName}, {}, V::skip(S::fitsSeveralRoles)},
    {"postal_with_inner_space", QStringLiteral("SW1A 1AA"), {R::postalCode}, {}, V::learn("SW1A 1AA")},
    {"postal_with_number_sign", QStringLiteral("#12345"), {R::postalCode}, {}, V::skip(S::doesNotFitRole)},
    {"hebrew_name", QStringLiteral("עדה"), {R::givenName}, {}, V::learn(QStringLiteral("עדה"))},
};

class TypedVerdict : public testing::TestWithParam<VerdictCase> { };

TEST_P(TypedVerdict, DecidesAsExpected)
{
    const VerdictCase& c = GetParam();
    EXPECT_EQ(
        TypedValueRules::valueToLearn(c.value, c.roles, kBaseline, form(), [&] { return c.clipboard; }), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Values, TypedVerdict, testing::ValuesIn(verdictCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TypedValueRules, ClipboardIsReadOnlyWhenEarlierTestsPass)
{
    int reads = 0;
    const auto clipboard = [&]() -> std::optional<QString> {
        ++reads;
        return std::nullopt;
    };
    TypedValueRules::valueToLearn(QStringLiteral("Contact"), {R::fullName}, {}, form(), clipboard);
    EXPECT_EQ(reads, 0);
    TypedValueRules::valueToLearn(QStringLiteral("Ada"), {R::fullName}, {}, form(), clipboard);
    EXPECT_EQ(reads, 1);
}

// The value typed precomposed; the field's texts and the clipboard may hold it decomposed.
struct SpellingVerdictCase {
    const char* name;
    QString baseline;
    std::optional<QString> placeholder;
    std::optional<QString> label;
    std::optional<QString> clipboard;
    V expected;
};

const QString kTyped = QStringLiteral("Jos\u00E9");
const QString kDecomposed = QStringLiteral("Jose\u0301");

const SpellingVerdictCase spellingVerdictCases[] = {
    {"baseline_decomposed", kDecomposed, {}, {}, {}, V::skip(S::unchanged)},
    {"placeholder_decomposed", {}, QStringLiteral(" ") + kDecomposed, {}, {}, V::skip(S::matchesPlaceholderOrLabel)},
    {"label_decomposed", {}, {}, kDecomposed, {}, V::skip(S::matchesPlaceholderOrLabel)},
    {"clipboard_decomposed", {}, {}, {}, kDecomposed + QStringLiteral("\n"), V::skip(S::matchesClipboard)},
    {"accent_dropped_is_another_text", QStringLiteral("Jose"), QStringLiteral("Jose"), QStringLiteral("Jose"),
        QStringLiteral("Jose"), V::learn(kTyped)},
};

class TypedSpellings : public testing::TestWithParam<SpellingVerdictCase> { };

TEST_P(TypedSpellings, CanonicallyEquivalentTextsAreTheSameText)
{
    const SpellingVerdictCase& c = GetParam();
    FieldContext context = form();
    context.fieldPlaceholder = c.placeholder;
    context.fieldLabel = c.label;
    EXPECT_EQ(TypedValueRules::valueToLearn(kTyped, {R::givenName}, c.baseline, context, [&] { return c.clipboard; }),
        c.expected);
}

INSTANTIATE_TEST_SUITE_P(Spellings, TypedSpellings, testing::ValuesIn(spellingVerdictCases),
    [](const auto& info) { return std::string(info.param.name); });

struct MarkerCase {
    const char* name;
    const char* identifier;
    const char* label;
    QList<SemanticRole> roles;
    bool marked;
};

const MarkerCase markerCases[] = {
    {"identifier_word_starts_with_marker", "pinCode", nullptr, {R::tel}, true},
    {"identifier_joined_word", "userpassword", nullptr, {R::givenName}, true},
    {"label_word_must_be_whole", nullptr, "Spin", {R::givenName}, false},
    {"zip_code_exempt_for_postal", nullptr, "Zip code", {R::postalCode}, false},
    {"verification_code_still_marks", nullptr, "Verification code", {R::postalCode}, true},
    {"hebrew_prefix_letter_removed", nullptr, "הקוד", {R::givenName}, true},
    {"hebrew_two_prefix_letters_not_removed", nullptr, "והקוד", {R::givenName}, false},
    {"plain_name", "firstName", "First name", {R::givenName}, false},
};

class TypedMarkers : public testing::TestWithParam<MarkerCase> { };

TEST_P(TypedMarkers, MarkOrNot)
{
    const MarkerCase& c = GetParam();
    FieldContext context;
    if (c.identifier)
        context.fieldIdentifier = QString::fromUtf8(c.identifier);
    if (c.label)
        context.fieldLabel = QString::fromUtf8(c.label);
    EXPECT_EQ(TypedValueRules::hasPasswordOrCodeMarker(context, c.roles), c.marked);
}

INSTANTIATE_TEST_SUITE_P(Fields, TypedMarkers, testing::ValuesIn(markerCases),
    [](const auto& info) { return std::string(info.param.name); });

// The gate every road of learning shares. A road other than typing asks it of any field: one that names
// no kind takes any value, and one whose kinds the value fits twice is no refusal (only typing must tell
// which kind it teaches).
struct RefusalCase {
    const char* name;
    const char* label;
    QList<SemanticRole> roles;
    QString value;
    std::optional<TypedSkipReason> refused;
};

const RefusalCase refusalCases[] = {
    {"code_field", "Verification code", {}, QStringLiteral("482913"), S::passwordOrCodeField},
    {"zip_code_is_no_code_field", "Zip code", {R::postalCode}, QStringLiteral("SW1A 1AA"), std::nullopt},
    {"card_number_anywhere", "Email", {R::email}, QStringLiteral(" 4111 1111 1111 1111 "), S::cardNumber},
    {"card_number_kindless_field", "Notes", {}, QStringLiteral("4111111111111111"), S::cardNumber},
    {"name_in_email_field", "Email", {R::email}, QStringLiteral("Ada Lovelace"), S::doesNotFitRole},
    {"address_trimmed", "Email", {R::email}, QStringLiteral(" ada@x.org\n"), std::nullopt},
    {"kindless_field_takes_anything", "Notes", {}, QStringLiteral("ring twice"), std::nullopt},
    {"fits_two_kinds", "First or last name", {R::givenName, R::familyName}, QStringLiteral("Ada"), std::nullopt},
};

class LearningRefusal : public testing::TestWithParam<RefusalCase> { };

TEST_P(LearningRefusal, RefusesOrNot)
{
    const RefusalCase& c = GetParam();
    FieldContext context = form();
    context.fieldIdentifier.reset();
    context.fieldPlaceholder.reset();
    context.fieldLabel = QString::fromUtf8(c.label);
    EXPECT_EQ(TypedValueRules::refusal(c.value, context, c.roles), c.refused);
}

INSTANTIATE_TEST_SUITE_P(Fields, LearningRefusal, testing::ValuesIn(refusalCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TypedValueRules, OnlySignedSingleLineFieldsOfAllowedRolesAreLearnable)
{
    FieldContext email;
    email.appBundleID = QStringLiteral("org.example.form");
    email.fieldRole = QStringLiteral("AXTextField");
    email.fieldLabel = QStringLiteral("Email or phone");
    EXPECT_EQ(TypedValueRules::learnableRoles(email, std::nullopt), (QList<SemanticRole>{R::email, R::tel}));
    EXPECT_TRUE(TypedValueRules::learnableRoles(email, QStringLiteral("AXSecureTextField")).isEmpty());
    EXPECT_TRUE(TypedValueRules::learnableRoles(email, QStringLiteral("AXSearchField")).isEmpty());

    FieldContext area = email;
    area.fieldRole = QStringLiteral("AXTextArea");
    FieldContext m_unsigned = email;
    m_unsigned.fieldLabel.reset();
    m_unsigned.fieldIdentifier = QStringLiteral("email:12");
    FieldContext identity = email;
    identity.fieldLabel = QStringLiteral("National ID");
    for (const FieldContext& context : {area, m_unsigned, identity})
        EXPECT_TRUE(TypedValueRules::learnableRoles(context, std::nullopt).isEmpty());
}

} // namespace
} // namespace gloamer
