#pragma once

#include "fields/FieldSignatureDisplay.h"
#include "fields/FieldSuggestion.h"
#include "model/SemanticRole.h"
#include "suggestions/RoleValue.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <variant>
#include <vector>

namespace gloamer {

// What the form-filling assistant has learned, as the Remembered values page lists it: values for one
// exact field (by field signature) and values by kind of field (by semantic role).
struct RememberedValues {
    enum class Segment { forField, byKind };

    struct FieldSource {
        QString signature;
        bool operator==(const FieldSource&) const = default;
    };
    struct KindSource {
        SemanticRole role;
        bool operator==(const KindSource&) const = default;
    };
    using Source = std::variant<FieldSource, KindSource>;

    struct Row {
        Source source;
        QString value;
        QString detail;
        qint64 uses = 0;
        bool isTypedOnly = false;
        bool operator==(const Row&) const = default;
        // Unique within a segment: where the value is remembered, and the value.
        QString key() const;
    };

    QHash<QString, QList<FieldSuggestion>> entries;
    QHash<SemanticRole, QList<RoleValue>> roles;

    qsizetype forFieldCount() const;
    qsizetype byKindCount() const;
    qsizetype total() const { return forFieldCount() + byKindCount(); }
    bool hasTyped() const;
    // The segment shown while the user has chosen none: for a field unless nothing is remembered there.
    Segment defaultSegment() const { return forFieldCount() < 1 ? Segment::byKind : Segment::forField; }

    // Ranked rows: more uses first, then used more recently, then by key (value, then signature).
    std::vector<Row> rows(Segment segment, const FieldSignatureDisplay::AppNameLookup& appName) const;

    static QString roleName(SemanticRole role);
    static QString byKindFooter();
    // The value as a row shows it, on its one line: each line break a space, and 45 characters or more
    // cut to 44 and "…".
    static QString shortened(const QString& value);
    static QString usesText(qint64 uses);
    // Whether (count, lastUsed, key) of a ranks before b.
    static bool ranked(qint64 countA, const QDateTime& lastUsedA, const QStringList& keyA, qint64 countB,
        const QDateTime& lastUsedB, const QStringList& keyB);
};

} // namespace gloamer
