#include "fields/FillAllModel.h"

#include <algorithm>

namespace gloamer {

namespace {
constexpr const char* tierNames[] = {"remembered", "titleGuess", "noValue", "notExamined"};
}

QString FillAllRow::tierName(Tier tier)
{
    return QString::fromLatin1(tierNames[static_cast<int>(tier)]);
}

std::optional<FillAllRow::Tier> FillAllRow::tierFromName(const QString& name)
{
    for (int i = 0; i < 4; ++i) {
        if (name == QLatin1String(tierNames[i]))
            return static_cast<Tier>(i);
    }
    return std::nullopt;
}

std::optional<FillAllKey> fillAllKeyFromKeyCode(std::uint16_t keyCode)
{
    switch (keyCode) {
    case 126:
        return FillAllKey::Up;
    case 125:
        return FillAllKey::Down;
    case 123:
        return FillAllKey::Left;
    case 124:
        return FillAllKey::Right;
    case 49:
        return FillAllKey::Space;
    case 36:
        return FillAllKey::Return;
    case 53:
        return FillAllKey::Escape;
    default:
        return std::nullopt;
    }
}

FillAllModel FillAllModel::make(std::vector<FillAllRow> rows, bool truncated)
{
    using Tier = FillAllRow::Tier;
    FillAllModel model;
    for (FillAllRow& row : rows)
        row.enabled = !row.alreadyFilled && row.hasUsableCandidate()
            && (row.tier == Tier::Remembered || row.tier == Tier::TitleGuess);

    const auto notExamined
        = std::count_if(rows.begin(), rows.end(), [](const FillAllRow& r) { return r.tier == Tier::NotExamined; });
    if (rows.empty())
        model.outcome = FillAllOutcome::nothingExposed();
    else if (notExamined == qsizetype(rows.size()))
        model.outcome = FillAllOutcome::nothingExamined(int(rows.size()));
    else if (std::any_of(rows.begin(), rows.end(), [](const FillAllRow& r) { return r.hasUsableCandidate(); }))
        model.outcome = FillAllOutcome::rows();
    else
        model.outcome = FillAllOutcome::nothingRemembered(int(rows.size() - notExamined), int(notExamined));

    const auto firstEnabled = std::find_if(rows.begin(), rows.end(), [](const FillAllRow& r) { return r.enabled; });
    model.selection = firstEnabled == rows.end() ? 0 : int(firstEnabled - rows.begin());
    model.truncated = truncated;
    model.rows = std::move(rows);
    return model;
}

FillAllCommand FillAllModel::apply(FillAllKey key)
{
    const int count = int(rows.size());
    switch (key) {
    case FillAllKey::Up:
    case FillAllKey::Down:
        if (count > 0)
            selection = std::clamp(selection + (key == FillAllKey::Up ? -1 : 1), 0, count - 1);
        return FillAllCommand::Handled;
    case FillAllKey::Left:
        cycleCandidate(-1);
        return FillAllCommand::Handled;
    case FillAllKey::Right:
        cycleCandidate(1);
        return FillAllCommand::Handled;
    case FillAllKey::Space:
        if (selection >= 0 && selection < count)
            rows[selection].enabled = !rows[selection].enabled;
        return FillAllCommand::Handled;
    case FillAllKey::Return:
        return FillAllCommand::Confirm;
    case FillAllKey::Escape:
        return FillAllCommand::Dismiss;
    }
    return FillAllCommand::Handled;
}

void FillAllModel::cycleCandidate(int delta)
{
    if (selection < 0 || selection >= int(rows.size()))
        return;
    FillAllRow& row = rows[selection];
    if (row.candidates.size() < 2)
        return;
    row.selectedCandidate = std::clamp(row.selectedCandidate + delta, 0, int(row.candidates.size()) - 1);
}

std::vector<FillAllChoice> FillAllModel::confirmedChoices() const
{
    std::vector<FillAllChoice> choices;
    for (const FillAllRow& row : rows) {
        if (row.enabled && row.hasUsableCandidate())
            choices.push_back({row.id, row.candidates[row.selectedCandidate]});
    }
    return choices;
}

} // namespace gloamer
