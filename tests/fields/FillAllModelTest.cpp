#include "fields/FillAllModel.h"
#include "fields/FormFillerTypes.h"

#include <gtest/gtest.h>

using namespace gloamer;
using Tier = FillAllRow::Tier;

namespace {

FillAllRow row(int id, Tier tier, QStringList candidates = {}, bool alreadyFilled = false, int selected = 0)
{
    FillAllRow r;
    r.id = id;
    r.label = QStringLiteral("Field %1").arg(id);
    r.candidates = candidates;
    r.tier = tier;
    r.alreadyFilled = alreadyFilled;
    r.selectedCandidate = selected;
    return r;
}

} // namespace

TEST(FillAllModel, OutcomeEnabledRowsAndSelection)
{
    struct Case {
        const char* name;
        std::vector<FillAllRow> rows;
        FillAllOutcome outcome;
        std::vector<bool> enabled;
        int selection;
    } cases[] = {
        {"no rows", {}, FillAllOutcome::nothingExposed(), {}, 0},
        {"all not examined", {row(0, Tier::NotExamined), row(1, Tier::NotExamined), row(2, Tier::NotExamined)},
            FillAllOutcome::nothingExamined(3), {false, false, false}, 0},
        {"nothing remembered", {row(0, Tier::NoValue), row(1, Tier::NotExamined), row(2, Tier::NoValue)},
            FillAllOutcome::nothingRemembered(2, 1), {false, false, false}, 0},
        {"already filled with a candidate", {row(0, Tier::Remembered, {"a"}, true)}, FillAllOutcome::rows(), {false},
            0},
        {"noValue holding a candidate", {row(0, Tier::NoValue, {"a"})}, FillAllOutcome::rows(), {false}, 0},
        {"selection on first enabled",
            {row(0, Tier::NoValue), row(1, Tier::TitleGuess, {"x"}), row(2, Tier::Remembered, {"y"}, false, 5)},
            FillAllOutcome::rows(), {false, true, false}, 1},
    };
    for (const Case& c : cases) {
        const FillAllModel model = FillAllModel::make(c.rows, true);
        EXPECT_EQ(model.outcome, c.outcome) << c.name;
        EXPECT_EQ(model.selection, c.selection) << c.name;
        EXPECT_TRUE(model.truncated) << c.name;
        ASSERT_EQ(model.rows.size(), c.enabled.size()) << c.name;
        for (size_t i = 0; i < c.enabled.size(); ++i)
            EXPECT_EQ(model.rows[i].enabled, c.enabled[i]) << c.name << " row " << i;
    }
}

TEST(FillAllModel, KeysMoveClampAndCycleWithoutWrapping)
{
    FillAllModel model = FillAllModel::make(
        {row(0, Tier::Remembered, {"a", "b", "c"}, false, 2), row(1, Tier::Remembered, {"only"})}, false);
    struct Step {
        FillAllKey key;
        FillAllCommand command;
        int selection;
        int candidateOfRow0;
    } steps[] = {
        {FillAllKey::Up, FillAllCommand::Handled, 0, 2},
        {FillAllKey::Right, FillAllCommand::Handled, 0, 2},
        {FillAllKey::Left, FillAllCommand::Handled, 0, 1},
        {FillAllKey::Left, FillAllCommand::Handled, 0, 0},
        {FillAllKey::Left, FillAllCommand::Handled, 0, 0},
        {FillAllKey::Down, FillAllCommand::Handled, 1, 0},
        {FillAllKey::Down, FillAllCommand::Handled, 1, 0},
        {FillAllKey::Right, FillAllCommand::Handled, 1, 0},
        {FillAllKey::Return, FillAllCommand::Confirm, 1, 0},
        {FillAllKey::Escape, FillAllCommand::Dismiss, 1, 0},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(model.apply(s.key), s.command);
        EXPECT_EQ(model.selection, s.selection);
        EXPECT_EQ(model.rows[0].selectedCandidate, s.candidateOfRow0);
    }
    EXPECT_EQ(model.rows[1].selectedCandidate, 0);

    FillAllModel empty = FillAllModel::make({}, false);
    empty.apply(FillAllKey::Down);
    empty.apply(FillAllKey::Space);
    EXPECT_EQ(empty.selection, 0);
    EXPECT_TRUE(empty.confirmedChoices().empty());
}

TEST(FillAllModel, ConfirmedChoicesUseRowIdsAndSkipUnusableRows)
{
    FillAllModel model = FillAllModel::make(
        {row(7, Tier::Remembered, {"a"}), row(3, Tier::NoValue), row(9, Tier::TitleGuess, {"x", "y"}, false, 1)},
        false);
    model.apply(FillAllKey::Down);
    EXPECT_EQ(model.apply(FillAllKey::Space), FillAllCommand::Handled);
    EXPECT_TRUE(model.rows[1].enabled); // switched on without a candidate...
    const std::vector<FillAllChoice> expected = {{7, "a"}, {9, "y"}};
    EXPECT_EQ(model.confirmedChoices(), expected); // ...yet left out
}

TEST(FillAllModel, KeyCodesAndTierNames)
{
    EXPECT_EQ(fillAllKeyFromKeyCode(126), FillAllKey::Up);
    EXPECT_EQ(fillAllKeyFromKeyCode(53), FillAllKey::Escape);
    EXPECT_EQ(fillAllKeyFromKeyCode(48), std::nullopt);
    for (Tier tier : {Tier::Remembered, Tier::TitleGuess, Tier::NoValue, Tier::NotExamined})
        EXPECT_EQ(FillAllRow::tierFromName(FillAllRow::tierName(tier)), tier);
    EXPECT_EQ(FillAllRow::tierFromName("Remembered"), std::nullopt);
    EXPECT_EQ(fillRowOutcomeName(FillRowOutcome::AlreadyCorrect), "alreadyCorrect");
    EXPECT_EQ(fillAbortName(FillAbort::AppSwitched), "appSwitched");
}
