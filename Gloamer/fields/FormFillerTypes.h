#pragma once

#include "platform/FieldNode.h"

#include <QString>

#include <optional>
#include <vector>

namespace gloamer {

// One field to fill and its value.
struct FillRow {
    FieldNode field;
    QString value;
    bool operator==(const FillRow&) const = default;
};

enum class FillRowOutcome {
    Filled, // the field now holds the value and changed (or was unreadable before)
    FocusFailed, // the field did not take focus; nothing was pasted
    ValueNotTaken, // afterwards the field is unreadable or does not hold the value
    AlreadyCorrect, // the field held the value before and still does
    NotAttempted, // filling stopped before this row
};

enum class FillAbort {
    ClipboardNotPreservable, // nothing was done
    AppSwitched, // the target stopped being frontmost
};

QString fillRowOutcomeName(FillRowOutcome outcome);
QString fillAbortName(FillAbort abort);

struct FillReport {
    std::vector<FillRowOutcome> outcomes; // one per row handled, in row order
    std::optional<FillAbort> abort;
    bool operator==(const FillReport&) const = default;
};

} // namespace gloamer
