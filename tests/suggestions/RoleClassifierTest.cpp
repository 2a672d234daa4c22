#include "suggestions/RoleClassifier.h"

#include <gtest/gtest.h>

namespace gloamer {
namespace {

using Kind = RoleClassifier::NamedRoles::Kind;
using R = SemanticRole;

struct NamingCase {
    const char* name;
    const char* label;
    bool harvested;
    const char* placeholder;
    const char* identifier;
    const char* domIdentifier;
    Kind kind;
    QList<SemanticRole> roles;
    double confidence;
};

std::optional<QString> text(const char* utf8)
{
    return utf8 ? std::optional<QString>(QString::fromUtf8(utf8)) : std::nullopt;
}

FieldContext contextOf(const NamingCase& c)
{
    FieldContext context;
    context.appBundleID = QStringLiteral("org.example.form");
    context.fieldLabel = text(c.label);
    context.labelIsHarvested = c.harvested;
    context.fieldPlaceholder = text(c.placeholder);
    context.fieldIdentifier = text(c.identifier);
    context.fieldDOMIdentifier = text(c.domIdentifier);
    return context;
}

const NamingCase namingCases[] = {
    {"no_texts", nullptr, false, nullptr, nullptr, nullptr, Kind::none, {}, 0},
    {"name_is_shared_by_three_roles", "Name", false, nullptr, nullptr, nullptr, Kind::none, {}, 0},
    {"full_name_longest_phrase", "Full name", false, nullptr, nullptr, nullptr, Kind::classified, {R::fullName}, 1.0},
    {"full_address_is_full_name", "Full address", false, nullptr, nullptr, nullptr, Kind::classified, {R::fullName},
        1.0},
    {"company_address", "Company address", false, nullptr, nullptr, nullptr, Kind::classified, {R::organization}, 1.0},
    {"e_mail_two_tokens", "E-mail", false, nullptr, nullptr, nullptr, Kind::classified, {R::email}, 1.0},
    {"e_mail_address", "E-mail address", false, nullptr, nullptr, nullptr, Kind::classified, {R::email}, 1.0},
    {"number_alone", "Number", false, nullptr, nullptr, nullptr, Kind::none, {}, 0},
    {"phone_number", "Phone number", false, nullptr, nullptr, nullptr, Kind::classified, {R::tel}, 1.0},
    {"street_number_unfillable", "Street number", false, nullptr, nullptr, nullptr, Kind::none, {}, 0},
    {"apartment_number_unfillable", "Apartment number", false, nullptr, nullptr, nullptr, Kind::none, {}, 0},
    {"address_line_2_unfillable", "Address line 2", false, nullptr, nullptr, nullptr, Kind::none, {}, 0},
    {"floor_unfillable", "Floor", false, nullptr, nullptr, nullptr, Kind::none, {}, 0},
    {"address_line_1", "Address line 1", false, nullptr, nullptr, nullptr, Kind::classified, {R::streetAddress}, 1.0},
    {"first_and_last_name_joined", "First and last name", false, nullptr, nullptr, nullptr, Kind::none, {}, 0},
    {"email_or_phone", "Email or phone", false, nullptr, nullptr, nullptr, Kind::alternatives, {R::email, R::tel}, 0},
    {"email_or_phone_harvested_below_placeholder", "Email or phone", true, "Contact details", nullptr, nullptr,
        Kind::none, {}, 0},
    {"email_or_phone_harvested_alone", "Email or phone", true, nullptr, nullptr, nullptr, Kind::alternatives,
        {R::email, R::tel}, 0},
    {"phone_or_mobile_one_role", "Phone or mobile", false, nullptr, nullptr, nullptr, Kind::alternatives, {R::tel}, 0},
    {"email_slash_phone_ties", "Email / Phone", false, nullptr, nullptr, nullptr, Kind::none, {}, 0},
    {"label_beats_identifier", "Email", false, nullptr, "phone", nullptr, Kind::classified, {R::email}, 1.0},
    {"placeholder_with_at_ignored", "Email", true, "you@example.com", nullptr, nullptr, Kind::classified, {R::email},
        0.65},
    {"identifier_words", nullptr, false, nullptr, "phoneNumber", nullptr, Kind::classified, {R::tel}, 0.8},
    {"identifier_line2_unfillable", nullptr, false, nullptr, "addressLine2", nullptr, Kind::none, {}, 0},
    {"identifier_address2_unfillable", nullptr, false, nullptr, "address2", nullptr, Kind::none, {}, 0},
    {"page_identifier", nullptr, false, nullptr, nullptr, "postal_code", Kind::classified, {R::postalCode}, 0.75},
    {"hebrew_given_name", "שם פרטי", false, nullptr, nullptr, nullptr, Kind::classified, {R::givenName}, 1.0},
    {"hebrew_name_alone", "שם", false, nullptr, nullptr, nullptr, Kind::none, {}, 0},
    {"hebrew_phone_number", "מספר טלפון", false, nullptr, nullptr, nullptr, Kind::classified, {R::tel}, 1.0},
    {"hebrew_phone_or_mobile", "טלפון או נייד", false, nullptr, nullptr, nullptr, Kind::alternatives, {R::tel}, 0},
    {"hebrew_house_number_unfillable", "מספר בית", false, nullptr, nullptr, nullptr, Kind::none, {}, 0},
    {"hebrew_email_or_phone", "אימייל או טלפון", false, nullptr, nullptr, nullptr, Kind::alternatives,
        {R::email, R::tel}, 0},
};

class RoleNaming : public testing::TestWithParam<NamingCase> { };

TEST_P(RoleNaming, NamesTheExpectedRoles)
{
    const NamingCase& c = GetParam();
    const RoleClassifier::NamedRoles named = RoleClassifier::naming(contextOf(c));
    EXPECT_EQ(named.kind, c.kind);
    EXPECT_EQ(named.roles, c.roles);
    EXPECT_DOUBLE_EQ(named.confidence, c.confidence);

    const std::optional<SemanticRole> single = RoleClassifier::singleRole(contextOf(c));
    if (c.roles.size() == 1)
        EXPECT_EQ(single, c.roles.first());
    else
        EXPECT_EQ(single, std::nullopt);
}

INSTANTIATE_TEST_SUITE_P(
    Labels, RoleNaming, testing::ValuesIn(namingCases), [](const auto& info) { return std::string(info.param.name); });

TEST(RoleClassifier, ScoreKeepsEachRolesBestAndOrdersTiesByRole)
{
    FieldContext context;
    context.fieldLabel = QStringLiteral("Name");
    context.fieldIdentifier = QStringLiteral("email");
    const QList<RoleClassifier::RoleConfidence> expected{
        {R::email, 0.8}, {R::givenName, 0.5}, {R::familyName, 0.5}, {R::fullName, 0.5}};
    EXPECT_EQ(RoleClassifier::score(context), expected);
}

TEST(RoleClassifier, ConfidentTopNeedsAClearLead)
{
    using P = RoleClassifier::RoleConfidence;
    EXPECT_EQ(RoleClassifier::confidentTop({}), std::nullopt);
    EXPECT_EQ(RoleClassifier::confidentTop({P{R::tel, 0.9}, P{R::email, 0.8995}}), std::nullopt);
    EXPECT_EQ(RoleClassifier::confidentTop({P{R::tel, 0.9}, P{R::email, 0.5}}), (P{R::tel, 0.9}));
    EXPECT_EQ(RoleClassifier::confidentTop({P{R::tel, 0.59}}), std::nullopt);
}

TEST(RoleClassifier, DisjunctiveWinnerReportsWeakerEitherOrText)
{
    FieldContext context;
    context.fieldLabel = QStringLiteral("Email or phone");
    context.labelIsHarvested = true;
    context.fieldPlaceholder = QStringLiteral("Contact details");
    const auto winner = RoleClassifier::disjunctiveWinner(context);
    ASSERT_TRUE(winner);
    EXPECT_EQ(winner->roles, (QList<SemanticRole>{R::email, R::tel}));
    EXPECT_DOUBLE_EQ(winner->weight, 0.65);
    EXPECT_DOUBLE_EQ(winner->strongest, 0.9);
}

} // namespace
} // namespace gloamer
