#include <gtest/gtest.h>

#include <QSet>

#include "design/Palette.h"
#include "design/RGBA.h"
#include "design/Semantic.h"

using namespace gloamer;

namespace {

constexpr double u(int byte)
{
    return byte / 255.0;
}

struct HexCase {
    const char* name;
    const char* text;
    RGBA expected;
};

class HexParsing : public ::testing::TestWithParam<HexCase> { };

TEST_P(HexParsing, ParsesLikeTheStoredColoursExpect)
{
    const HexCase& c = GetParam();
    EXPECT_EQ(RGBA::fromHex(QString::fromUtf8(c.text), 0.5), c.expected) << c.text;
    // The compile-time parser used for the tokens reads the same way.
    EXPECT_EQ(RGBA::fromHex(std::string_view(c.text), 0.5), c.expected) << c.text;
}

const RGBA kAabbcc{u(0xaa), u(0xbb), u(0xcc), 0.5};

INSTANTIATE_TEST_SUITE_P(Cases, HexParsing,
    ::testing::Values(HexCase{"hash_short", "#abc", kAabbcc}, HexCase{"short", "abc", kAabbcc},
        HexCase{"hash_runs_both_ends", "##abc#", kAabbcc}, HexCase{"long", "aabbcc", kAabbcc},
        HexCase{"upper", "AABBCC", kAabbcc}, HexCase{"prefix_0x", "0xaabbcc", kAabbcc},
        HexCase{"text_primary", "#1c1c22", RGBA{u(28), u(28), u(34), 0.5}},
        HexCase{"no_digits", "zzz", RGBA{0, 0, 0, 0.5}}, HexCase{"empty", "", RGBA{0, 0, 0, 0.5}},
        HexCase{"stops_at_non_digit", "12zz56", RGBA{0, 0, u(0x12), 0.5}},
        HexCase{"top_byte_ignored", "ff112233", RGBA{u(0x11), u(0x22), u(0x33), 0.5}},
        HexCase{"overflow_reads_all_ones", "123456789abcdef0123", RGBA{1, 1, 1, 0.5}},
        HexCase{"hash_in_middle_stops_scan", "ab#cdef", RGBA{0, 0, u(0xab), 0.5}},
        HexCase{"leading_space", " 0000ff", RGBA{0, 0, 1, 0.5}}),
    [](const ::testing::TestParamInfo<HexCase>& info) { return std::string(info.param.name); });

TEST(HexParsingText, SkipsAnyUnicodeSpaceBeforeTheNumber)
{
    // Pasted or hand-edited colours can carry a no-break, narrow or ideographic space in front.
    for (char16_t space : {u'\u00a0', u'\u2007', u'\u202f', u'\u3000'}) {
        const QString text = QString(QChar(space)) + QStringLiteral("0000ff");
        EXPECT_EQ(RGBA::fromHex(text, 1), (RGBA{0, 0, 1, 1})) << int(space);
    }
}

TEST(RGBACompositing, SourceOverRule)
{
    const RGBA halfWhite{1, 1, 1, 0.5};
    const RGBA black{0, 0, 0, 1};
    EXPECT_EQ(halfWhite.compositedOver(black), (RGBA{0.5, 0.5, 0.5, 1}));

    // Over an opaque backdrop the result is exactly opaque.
    EXPECT_EQ(RGBA(0.3, 0.2, 0.1, 0.07).compositedOver(RGBA{0.9, 0.9, 0.9, 1}).alpha, 1.0);
    // Nothing over nothing is clear, not a division by zero.
    EXPECT_EQ((RGBA{1, 0, 0, 0}).compositedOver(RGBA{0, 1, 0, 0}), (RGBA{0, 0, 0, 0}));

    const RGBA mixed = RGBA{1, 0, 0, 0.5}.compositedOver(RGBA{0, 0, 1, 0.5});
    EXPECT_DOUBLE_EQ(mixed.alpha, 0.75);
    EXPECT_DOUBLE_EQ(mixed.red, 0.5 / 0.75);
    EXPECT_DOUBLE_EQ(mixed.blue, 0.25 / 0.75);
    EXPECT_DOUBLE_EQ(mixed.green, 0);
}

TEST(RGBAColor, RoundTripsThroughQtAndReadsInvalidAsClear)
{
    const RGBA c = RGBA::fromHex("2a6fe6", 1);
    const RGBA back = RGBA::fromColor(c.color());
    EXPECT_NEAR(back.red, c.red, 1e-4);
    EXPECT_NEAR(back.green, c.green, 1e-4);
    EXPECT_NEAR(back.blue, c.blue, 1e-4);
    EXPECT_NEAR(back.alpha, 1, 1e-4);
    EXPECT_EQ(RGBA::fromColor(QColor()), (RGBA{0, 0, 0, 0}));
    // Out-of-range channels reach Qt clamped rather than as an invalid colour.
    EXPECT_TRUE((RGBA{2, -1, 0.5, 3}).color().isValid());
}

struct AppearanceCase {
    const char* name;
    AppearanceState appearance;
    RGBA textPrimary;
    RGBA windowBackground;
    RGBA separator;
};

class TokenResolution : public ::testing::TestWithParam<AppearanceCase> { };

TEST_P(TokenResolution, PicksTheVariantOfTheAppearance)
{
    const AppearanceCase& c = GetParam();
    EXPECT_EQ(Semantic::textPrimary.resolve(c.appearance), c.textPrimary);
    // No increased-contrast variant: the plain variant of the same scheme.
    EXPECT_EQ(Semantic::windowBackground.resolve(c.appearance), c.windowBackground);
    EXPECT_EQ(Semantic::separator.resolve(c.appearance), c.separator);
}

constexpr AppearanceState kLight{};
constexpr AppearanceState kDark{ColorScheme::dark};
constexpr AppearanceState kLightHC{ColorScheme::light, true};
constexpr AppearanceState kDarkHC{ColorScheme::dark, true};

INSTANTIATE_TEST_SUITE_P(FourAppearances, TokenResolution,
    ::testing::Values(AppearanceCase{"light", kLight, RGBA::fromHex("1c1c22"), RGBA::fromHex("f3f3f6"),
                          RGBA::fromHex("000000", 0.09)},
        AppearanceCase{"dark", kDark, RGBA::fromHex("f4f4f8"), RGBA::fromHex("1c1c23"), RGBA::fromHex("ffffff", 0.09)},
        AppearanceCase{
            "light_high_contrast", kLightHC, RGBA{0, 0, 0, 1}, RGBA::fromHex("f3f3f6"), RGBA::fromHex("000000", 0.30)},
        AppearanceCase{
            "dark_high_contrast", kDarkHC, RGBA{1, 1, 1, 1}, RGBA::fromHex("1c1c23"), RGBA::fromHex("ffffff", 0.30)}),
    [](const ::testing::TestParamInfo<AppearanceCase>& info) { return std::string(info.param.name); });

TEST(SemanticTokens, TableShape)
{
    const auto& tokens = Semantic::allTokens();
    QSet<QString> names;
    int withContrast = 0;
    for (const auto& t : tokens) {
        names.insert(QString::fromLatin1(t.name.data(), qsizetype(t.name.size())));
        // An increased-contrast token carries both variants, never one.
        EXPECT_EQ(t.token->lightHighContrast.has_value(), t.token->darkHighContrast.has_value()) << t.name;
        withContrast += t.token->lightHighContrast.has_value();
    }
    EXPECT_EQ(names.size(), 36);
    EXPECT_EQ(withContrast, 7);

    // Equality is over the colours only.
    const SemanticToken copy{Semantic::textPrimary.light, Semantic::textPrimary.dark,
        Semantic::textPrimary.lightHighContrast, Semantic::textPrimary.darkHighContrast};
    EXPECT_EQ(copy, Semantic::textPrimary);
    EXPECT_NE(Semantic::textPrimary, Semantic::textSecondary);
    // Resolution follows a change of appearance without rebuilding the token.
    EXPECT_NE(Semantic::accentText.color(kLight), Semantic::accentText.color(kDark));
}

TEST(SemanticTokens, EveryClipCategoryHasItsOwnColour)
{
    const std::pair<ClipCategory, const SemanticToken*> expected[] = {
        {ClipCategory::links, &Semantic::clipLink},
        {ClipCategory::keys, &Semantic::clipKey},
        {ClipCategory::addresses, &Semantic::clipAddress},
        {ClipCategory::numbers, &Semantic::clipNumber},
        {ClipCategory::emails, &Semantic::clipEmail},
        {ClipCategory::commands, &Semantic::clipCommand},
        {ClipCategory::text, &Semantic::clipText},
    };
    for (const auto& [category, token] : expected)
        EXPECT_EQ(Semantic::clipColor(category), *token) << int(category);
    for (std::size_t i = 0; i < std::size(expected); ++i)
        for (std::size_t j = i + 1; j < std::size(expected); ++j)
            EXPECT_NE(*expected[i].second, *expected[j].second);
}

TEST(PaletteTest, TagColoursCycleInListOrder)
{
    EXPECT_EQ(Palette::tagColorHex(0), "5e9eff");
    EXPECT_EQ(Palette::tagColorHex(1), "ff6482");
    EXPECT_EQ(Palette::tagColorHex(7), "ff453a");
    EXPECT_EQ(Palette::tagColorHex(8), "5e9eff");
    EXPECT_EQ(Palette::tagColorHex(17), "ff6482");
    EXPECT_EQ(Palette::tagColorHex(-3), "5e9eff");
    // Every stored tag colour reads back through the hex parser as an opaque colour.
    for (auto hex : Palette::tagPalette)
        EXPECT_NE(RGBA::fromHex(hex, 1), (RGBA{0, 0, 0, 1})) << hex;
}

} // namespace
