#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace gloamer {

// One value remembered for one field signature.
struct FieldSuggestion {
    QString value;
    qint64 count = 0;
    QDateTime lastUsed;
    // True only while the value was learned from typing alone; any explicit use clears it to absent,
    // never to false, so absent and false stay distinct.
    std::optional<bool> typedOnly;

    bool isTypedOnly() const { return typedOnly.value_or(false); }
    bool operator==(const FieldSuggestion&) const = default;
};

// How a value was learned.
enum class LearnSource { Explicit, Typed };

} // namespace gloamer
