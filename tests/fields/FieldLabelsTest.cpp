#include "fields/FieldLabels.h"

#include <gtest/gtest.h>

using namespace gloamer;

namespace {
FieldNode node(const char* path)
{
    return {QStringLiteral(":1.5"), QString::fromLatin1(path)};
}
} // namespace

TEST(FieldLabelChain, AsksTitleElementThenOwnTitleThenDescription)
{
    using Kind = FieldLabelChain::Read::Kind;
    FieldLabelChain chain(node("/field"));
    ASSERT_EQ(chain.pending().size(), 1u);
    EXPECT_EQ(chain.pending().front(), (FieldLabelChain::Read{Kind::Element, node("/field"), "AXTitleUIElement"}));

    chain.answer(std::optional<FieldNode>(node("/label")));
    ASSERT_EQ(chain.pending().size(), 4u);
    EXPECT_EQ(chain.pending()[0], (FieldLabelChain::Read{Kind::String, node("/label"), "AXValue"}));
    chain.answer(std::optional<QString>()); // empty value
    chain.answer(std::optional<QString>("Name"));
    EXPECT_TRUE(chain.isFinished());
    EXPECT_EQ(chain.label(), QStringLiteral("Name"));

    FieldLabelChain untitled(node("/field"));
    untitled.answer(std::optional<FieldNode>());
    ASSERT_EQ(untitled.pending().size(), 2u);
    EXPECT_EQ(untitled.pending()[0].attribute, QStringLiteral("AXTitle"));
    untitled.answer(std::optional<FieldNode>(node("/x"))); // wrong kind: taken as no title
    untitled.answer(std::optional<QString>("Described"));
    EXPECT_EQ(untitled.label(), QStringLiteral("Described"));
    untitled.answer(std::optional<QString>("ignored"));
    EXPECT_EQ(untitled.label(), QStringLiteral("Described"));
}

TEST(FieldLabels, SiblingsInReach)
{
    std::vector<FieldNode> siblings;
    for (int i = 0; i < 9; ++i)
        siblings.push_back(node(QByteArray::number(i).constData()));
    EXPECT_TRUE(FieldLabels::precedingSiblingsInReach(siblings, 0).empty());
    EXPECT_TRUE(FieldLabels::precedingSiblingsInReach(siblings, 10).empty());
    EXPECT_EQ(FieldLabels::precedingSiblingsInReach(siblings, 2), (std::vector<FieldNode>{siblings[0], siblings[1]}));
    const auto reach = FieldLabels::precedingSiblingsInReach(siblings, 9);
    ASSERT_EQ(reach.size(), 6u);
    EXPECT_EQ(reach.front(), siblings[3]);
    EXPECT_EQ(reach.back(), siblings[8]);
}

TEST(FieldLabels, HarvestedLabelAndNormalisation)
{
    using Pairs = std::vector<FieldLabels::SiblingTexts>;
    const std::optional<QString> staticText = QStringLiteral("AXStaticText");
    struct Case {
        const char* name;
        Pairs pairs;
        std::optional<QString> label;
    } cases[] = {
        {"two siblings in order", {{staticText, {"Card"}}, {staticText, {"number"}}}, "Card number"},
        {"two digits", {{staticText, {"Due 12/05"}}}, std::nullopt},
        {"one digit", {{staticText, {"Address 2"}}}, "Address 2"},
        {"81 characters", {{staticText, {QString(81, u'a')}}}, std::nullopt},
        {"trailing marks", {{staticText, {"Name: *  \n"}}}, "Name"},
        {"only marks", {{staticText, {"*:"}}}, std::nullopt},
        {"fillable ends the walk", {{staticText, {"Far"}}, {"AXCheckBox", {}}, {staticText, {"Near"}}}, "Near"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FieldLabels::harvestedLabel(c.pairs), c.label) << c.name;

    EXPECT_EQ(FieldLabels::normalizeHarvested("  First\t name \u00a0*"), QStringLiteral("First name"));
    EXPECT_EQ(FieldLabels::normalizeHarvested("E-mail:"), QStringLiteral("E-mail"));
    EXPECT_EQ(FieldLabels::normalizeHarvested("*:Note"), QStringLiteral("*:Note"));
}
