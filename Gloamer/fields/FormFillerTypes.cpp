#include "fields/FormFillerTypes.h"

namespace gloamer {

QString fillRowOutcomeName(FillRowOutcome outcome)
{
    switch (outcome) {
    case FillRowOutcome::Filled:
        return QStringLiteral("filled");
    case FillRowOutcome::FocusFailed:
        return QStringLiteral("focusFailed");
    case FillRowOutcome::ValueNotTaken:
        return QStringLiteral("valueNotTaken");
    case FillRowOutcome::AlreadyCorrect:
        return QStringLiteral("alreadyCorrect");
    case FillRowOutcome::NotAttempted:
        return QStringLiteral("notAttempted");
    }
    return {};
}

QString fillAbortName(FillAbort abort)
{
    return abort == FillAbort::ClipboardNotPreservable ? QStringLiteral("clipboardNotPreservable")
                                                       : QStringLiteral("appSwitched");
}

} // namespace gloamer
