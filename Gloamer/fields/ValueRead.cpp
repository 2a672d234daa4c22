#include "fields/ValueRead.h"

namespace gloamer {

ValueReadWithFlag readFromAX(const std::optional<QVariant>& raw, bool errorIsSuccess, bool errorIsNoValue)
{
    if (raw && raw->isValid()) {
        if (raw->typeId() == QMetaType::QString)
            return {ValueRead::of(raw->toString()), errorIsNoValue};
        return {ValueRead::failed(), errorIsNoValue};
    }
    return {errorIsSuccess || errorIsNoValue ? ValueRead::of(QString()) : ValueRead::failed(), errorIsNoValue};
}

} // namespace gloamer
