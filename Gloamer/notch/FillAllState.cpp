#include "notch/FillAllState.h"

#include "notch/NotchArrowRules.h"

namespace gloamer {

void FillAllState::setProgress(int rowID, int rowsRemaining)
{
    fillingRowID = rowID;
    remaining = rowsRemaining;
    publish();
}

namespace FillAllTexts {

namespace {
QString fields(int count)
{
    return count == 1 ? QStringLiteral("field") : QStringLiteral("fields");
}
} // namespace

std::optional<QString> message(const FillAllOutcome& outcome)
{
    using Kind = FillAllOutcome::Kind;
    switch (outcome.kind) {
    case Kind::IgnoredApp:
        return QStringLiteral("Gloamer stays out of %1 - you can change that in Settings > Privacy.")
            .arg(outcome.appName);
    case Kind::NothingRemembered:
        if (outcome.notExamined == 0)
            return QStringLiteral("Found %1 %2, but nothing is remembered for them yet.")
                .arg(outcome.examined)
                .arg(fields(outcome.examined));
        return QStringLiteral("Found %1 %2. Nothing is remembered for the %3 Gloamer read, and %4 %5 not examined.")
            .arg(outcome.examined + outcome.notExamined)
            .arg(fields(outcome.examined + outcome.notExamined))
            .arg(outcome.examined)
            .arg(outcome.notExamined)
            .arg(outcome.notExamined == 1 ? QStringLiteral("was") : QStringLiteral("were"));
    case Kind::NothingExamined:
        return QStringLiteral("Found %1 %2, but ran out of time before reading any of them. Try again.")
            .arg(outcome.fieldCount)
            .arg(fields(outcome.fieldCount));
    case Kind::NothingExposed:
        return QStringLiteral("This page did not expose any fields to Gloamer.");
    case Kind::Rows:
        return std::nullopt;
    }
    return std::nullopt;
}

QString filling(const FillAllState& state)
{
    QString label = QStringLiteral("field");
    if (state.fillingRowID) {
        for (const FillAllRow& row : state.model.rows) {
            if (row.id == *state.fillingRowID) {
                label = row.label;
                break;
            }
        }
    }
    QString text = QStringLiteral("Filling ") + label;
    if (state.remaining >= 1)
        text += QStringLiteral(" - %1 to go").arg(state.remaining);
    return text;
}

QString resultSummary(const FillAllState& state)
{
    const bool began = state.filled + state.skipped > 0;
    if (state.abort == FillAbort::ClipboardNotPreservable && !began)
        return QStringLiteral("Nothing was filled: your clipboard holds something Gloamer cannot put back afterwards.");
    QString text = QStringLiteral("Filled %1, skipped %2.").arg(state.filled).arg(state.skipped);
    if (state.notAttempted >= 1)
        text += QStringLiteral(" %1 not reached.").arg(state.notAttempted);
    if (state.abort == FillAbort::AppSwitched)
        text += QStringLiteral(" Stopped when you switched app.");
    // A copy made during the fill that could not be saved is left on the clipboard, unfilled rows and all.
    if (state.abort == FillAbort::ClipboardNotPreservable)
        text += QStringLiteral(" Stopped to keep what you copied.");
    return text;
}

QString hint(const FillAllModel& model)
{
    if (model.outcome.kind == FillAllOutcome::Kind::Rows)
        return QStringLiteral("↑↓ row    ←→ value    Space toggle    ↩ fill    esc cancel");
    if (model.rows.empty())
        return QStringLiteral("esc to close");
    return QStringLiteral("↑↓ row    esc to close");
}

QString detail(const FillAllRow& row)
{
    if (row.hasUsableCandidate())
        return NotchArrowRules::cut(row.candidates[row.selectedCandidate]);
    return row.tier == FillAllRow::Tier::NotExamined ? QStringLiteral("Not examined")
                                                     : QStringLiteral("Nothing saved yet");
}

QString outcomeLabel(FillRowOutcome outcome)
{
    switch (outcome) {
    case FillRowOutcome::Filled:
        return QStringLiteral("Filled");
    case FillRowOutcome::FocusFailed:
        return QStringLiteral("No focus");
    case FillRowOutcome::ValueNotTaken:
        return QStringLiteral("Not taken");
    case FillRowOutcome::AlreadyCorrect:
        return QStringLiteral("Already set");
    case FillRowOutcome::NotAttempted:
        return QStringLiteral("Skipped");
    }
    return {};
}

QString dotsHelp(qsizetype count)
{
    return QStringLiteral("%1 saved values - left / right to switch").arg(count);
}

QString partialListHelp()
{
    return QStringLiteral("This page was larger than Gloamer will walk, so some fields may be missing.");
}

QString titleGuessHelp()
{
    return QStringLiteral("A guess from a clip title, not something Gloamer learned here");
}

} // namespace FillAllTexts

} // namespace gloamer
