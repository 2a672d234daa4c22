#pragma once

#include "fields/FieldContext.h"
#include "model/SemanticRole.h"

#include <QList>

#include <optional>

namespace gloamer {

// Which kind of field a context describes, from its label, placeholder and identifiers only: runs of
// words matched against each role's English and Hebrew phrases. Pure; the tables are built once.
namespace RoleClassifier {

struct RoleConfidence {
    SemanticRole role;
    double confidence = 0;
    bool operator==(const RoleConfidence&) const = default;
};

// What a field names: the one or two roles of an either/or label ("Email or phone"), one confident
// role, or nothing.
struct NamedRoles {
    enum class Kind { alternatives, classified, none };
    Kind kind = Kind::none;
    QList<SemanticRole> roles; // alternatives: one or two; classified: the one role
    double confidence = 0; // classified only

    static NamedRoles nothing() { return {}; }
    bool operator==(const NamedRoles&) const = default;
};

struct DisjunctiveWinner {
    QList<SemanticRole> roles;
    double weight = 0; // of the signal that gave them
    double strongest = 0; // of the field's most trusted signal
    bool operator==(const DisjunctiveWinner&) const = default;
};

NamedRoles naming(const FieldContext& context);
// The role when the field names exactly one.
std::optional<SemanticRole> singleRole(const FieldContext& context);
// Each supported role's best confidence over the field's texts, highest first, ties in role order.
QList<RoleConfidence> score(const FieldContext& context);
// The first pair when it reaches 0.6 and no second confident pair ties it.
std::optional<RoleConfidence> confidentTop(const QList<RoleConfidence>& ranked);
// The roles of the field's most trusted either/or text.
std::optional<DisjunctiveWinner> disjunctiveWinner(const FieldContext& context);

} // namespace RoleClassifier

} // namespace gloamer
