#include "capture/PasteShaper.h"

#include <gtest/gtest.h>

namespace gloamer {
namespace {

struct ShapeCase {
    const char* name;
    QString value;
    QList<SemanticRole> roles;
    RenderType type;
    bool enabled;
    QString expected;
};

const QList<SemanticRole> tel{SemanticRole::tel};
const QList<SemanticRole> postal{SemanticRole::postalCode};

const ShapeCase shapeCases[] = {
    {"disabled_leaves_phone", "+1 (415) 555-0132", tel, RenderType::number, false, "+1 (415) 555-0132"},
    {"phone_into_tel_field", "+1 (415) 555-0132", tel, RenderType::number, true, "+14155550132"},
    {"phone_with_letters_unchanged", "call 555 0132", tel, RenderType::text, true, "call 555 0132"},
    {"phone_without_separators_unchanged", "5550132", tel, RenderType::number, true, "5550132"},
    {"plus_alone_not_dialable", "+ ", tel, RenderType::text, true, "+ "},
    {"fraction_is_not_a_digit", QString::fromUtf8("555 01\u00BD"), tel, RenderType::text, true,
        QString::fromUtf8("555 01\u00BD")},
    {"postal_code_digits", "10 115", postal, RenderType::number, true, "10115"},
    {"postal_code_letters", "SW1A 1AA", postal, RenderType::text, true, "SW1A1AA"},
    {"postal_code_nbsp", QString::fromUtf8("K1A\u00A00B1"), postal, RenderType::text, true, "K1A0B1"},
    {"postal_four_letter_run_unchanged", "ABCD 12", postal, RenderType::text, true, "ABCD 12"},
    {"postal_too_long_unchanged", "123456 789012", postal, RenderType::number, true, "123456 789012"},
    {"tel_rule_before_postal_rule", "12-34", QList<SemanticRole>{SemanticRole::tel, SemanticRole::postalCode},
        RenderType::number, true, "1234"},
    {"postal_rule_when_tel_does_not_apply", "SW1A 1AA",
        QList<SemanticRole>{SemanticRole::tel, SemanticRole::postalCode}, RenderType::text, true, "SW1A1AA"},
    {"no_role_no_change", "10 115", {}, RenderType::number, true, "10 115"},
    {"link_tracking_removed_fragment_kept", "https://example.com/p?utm_source=x&id=7#top", {}, RenderType::link, true,
        "https://example.com/p?id=7#top"},
    {"link_whole_query_tracking", "https://example.com/p?UTM_Source=x", {}, RenderType::link, true,
        "https://example.com/p"},
    {"link_whole_query_tracking_fragment", "https://example.com/p?gclid=1#f", {}, RenderType::link, true,
        "https://example.com/p#f"},
    {"link_without_tracking_keeps_empty_piece", "https://example.com/p?id=7&&x=1", {}, RenderType::link, true,
        "https://example.com/p?id=7&&x=1"},
    {"link_empty_pieces_dropped_after_removal", "https://example.com/p?id=7&fbclid=1&&x=2", {}, RenderType::link, true,
        "https://example.com/p?id=7&x=2"},
    {"link_without_query_unchanged", "https://example.com/p", {}, RenderType::link, true, "https://example.com/p"},
    {"text_type_not_rewritten", "https://example.com/p?utm_source=x", {}, RenderType::text, true,
        "https://example.com/p?utm_source=x"},
    {"link_with_credentials_never_rewritten", "https://admin:Sup3rS3cretPassw0rd@example.com/x?utm_source=a", {},
        RenderType::link, true, "https://admin:Sup3rS3cretPassw0rd@example.com/x?utm_source=a"},
};

class PasteShaperShape : public testing::TestWithParam<ShapeCase> { };

TEST_P(PasteShaperShape, GivesExpectedValue)
{
    const ShapeCase& c = GetParam();
    EXPECT_EQ(PasteShaper::shape(c.value, c.roles, c.type, c.enabled), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, PasteShaperShape, testing::ValuesIn(shapeCases),
    [](const testing::TestParamInfo<ShapeCase>& info) { return std::string(info.param.name); });

TEST(PasteShaper, HugeValueIsReturnedUnchanged)
{
    const QString huge = QStringLiteral("1 ").repeated(35000);
    EXPECT_EQ(PasteShaper::shape(huge, tel, RenderType::number, true), huge);
}

TEST(PasteShaper, PlausiblePostalCodes)
{
    for (const char* code : {"10115", "SW1A1AA", "K1A0B1", "1012AB"})
        EXPECT_TRUE(PasteShaper::isPlausiblePostalCode(QString::fromLatin1(code))) << code;
    for (const char* code : {"ABCD12", "12 345", "12345678901", "ABC", "", "12-34"})
        EXPECT_FALSE(PasteShaper::isPlausiblePostalCode(QString::fromLatin1(code))) << code;
}

TEST(PasteShaper, LongestLetterRun)
{
    EXPECT_EQ(PasteShaper::longestLetterRun(u""), 0);
    EXPECT_EQ(PasteShaper::longestLetterRun(u"ab1abc2a"), 3);
    EXPECT_EQ(PasteShaper::longestLetterRun(u"SW1A1AA"), 2);
}

} // namespace
} // namespace gloamer
