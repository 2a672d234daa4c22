#pragma once

#include "fields/FieldContext.h"
#include "fields/FocusContextReader.h"
#include "model/SemanticRole.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <variant>

namespace gloamer {

// Why a typed value was not learned; the stored names are what the learner logs.
enum class TypedSkipReason {
    empty,
    tooLong,
    multiLine,
    unchanged,
    matchesPlaceholderOrLabel,
    matchesClipboard,
    secret,
    cardNumber,
    doesNotFitRole,
    fitsSeveralRoles,
    // Asked by the other roads only: typing is never watched in such a field.
    passwordOrCodeField,
};

QLatin1StringView storedName(TypedSkipReason reason);

// Learn this value (trimmed), or skip it for a reason.
struct TypedValueVerdict {
    std::variant<QString, TypedSkipReason> result;

    static TypedValueVerdict learn(QString value) { return {std::move(value)}; }
    static TypedValueVerdict skip(TypedSkipReason reason) { return {reason}; }
    bool isLearn() const { return std::holds_alternative<QString>(result); }
    bool operator==(const TypedValueVerdict&) const = default;
};

// What must hold, outside the field itself, before typing may be learned in an application.
struct TypedLearningGates {
    bool learningEnabled = false;
    bool capturePaused = true;
    bool appIgnored = true;
    bool clipboardPanelShown = true;
    bool fillAllShown = true;

    // Closed: what a learner whose supplier is gone sees.
    static TypedLearningGates closed() { return {}; }
    bool isOpen() const
    {
        return learningEnabled && !capturePaused && !appIgnored && !clipboardPanelShown && !fillAllShown;
    }
    bool operator==(const TypedLearningGates&) const = default;
};

// What may be learned from typing: which fields, and whether one final value. Pure; reads nothing.
namespace TypedValueRules {

inline constexpr qsizetype kMaxTypedLength = 256;

// `clipboard` is read at most once, and only when every earlier test passed.
TypedValueVerdict valueToLearn(const QString& value, const QList<SemanticRole>& roles, const QString& baseline,
    const FieldContext& context, const std::function<std::optional<QString>()>& clipboard);
// The tests of the field and the value that every road of learning shares, typing, pastes, accepted
// suggestions and fills alike: nothing is learned in a field marked as a password, code or card field,
// no card number anywhere, and no value that fits none of `roles`, the kinds the field names (a field
// naming none takes any value). The value is tested trimmed. Nothing when it may be learned.
std::optional<TypedSkipReason> refusal(
    const QString& value, const FieldContext& context, const QList<SemanticRole>& roles);
bool looksLikeCardNumber(const QString& value);
bool fitsRole(const QString& value, SemanticRole role);
bool hasPasswordOrCodeMarker(const FieldContext& context, const QList<SemanticRole>& roles);
// Single-line text fields and combo boxes only.
bool hasLearnableRole(const std::optional<QString>& role, const std::optional<QString>& subrole);
// Empty: the field is not learnable.
QList<SemanticRole> learnableRoles(const FieldContext& context, const std::optional<QString>& subrole);
FieldPrefilter prefilter();

} // namespace TypedValueRules

} // namespace gloamer
