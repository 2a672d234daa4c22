#pragma once

#include <QMap>
#include <QObject>

#include <optional>

#include "fields/FillAllModel.h"
#include "fields/FormFillerTypes.h"

namespace gloamer {

enum class FillAllPhase { hidden, preview, filling, result };

// What the Fill All panel shows; the controller (and, for progress, the clipboard module) writes it,
// the view draws it. `changed` follows every assignment.
class FillAllState : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    FillAllModel model;
    FillAllPhase phase = FillAllPhase::hidden;
    std::optional<int> fillingRowID;
    int remaining = 0;
    QMap<int, FillRowOutcome> outcomes;
    int filled = 0;
    int skipped = 0;
    int notAttempted = 0;
    std::optional<FillAbort> abort;

    // Tells the view to draw again after assignments.
    void publish() { emit changed(); }
    // Progress of a fill: the row being filled and how many are left after it.
    void setProgress(int rowID, int rowsRemaining);

signals:
    void changed();
};

// The panel's texts, from the state.
namespace FillAllTexts {
std::optional<QString> message(const FillAllOutcome& outcome);
QString filling(const FillAllState& state);
QString resultSummary(const FillAllState& state);
QString hint(const FillAllModel& model);
QString detail(const FillAllRow& row);
QString outcomeLabel(FillRowOutcome outcome);
QString dotsHelp(qsizetype count);
QString partialListHelp();
QString titleGuessHelp();
} // namespace FillAllTexts

} // namespace gloamer
