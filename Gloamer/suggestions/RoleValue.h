#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <optional>

namespace gloamer {

// One value remembered for one semantic role, with the digests of the fields it was used in.
struct RoleValue {
    QString value;
    qint64 count = 0;
    QDateTime lastUsed;
    // Digests of the signatures of the fields it was recorded in, oldest first, at most 8.
    QStringList promotingSignatures;
    // True only while the value was learned from typing alone; never false after an explicit use.
    std::optional<bool> typedOnly;

    // Offered only once it proved itself: used in two places, or twice.
    bool isPromoted() const { return promotingSignatures.size() >= 2 || count >= 2; }
    bool operator==(const RoleValue&) const = default;
};

} // namespace gloamer
