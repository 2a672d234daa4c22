#pragma once

#include "fields/FieldContext.h"
#include "platform/FieldNode.h"

#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace gloamer {

// The focused field as read: the element, what it is, and its subrole.
struct FocusedField {
    FieldNode node;
    FieldContext context;
    std::optional<QString> subrole;
    bool operator==(const FocusedField&) const = default;
};

// Two tests with which a caller narrows a read: whether fields of this kind are wanted at all (asked
// before any identifier is read), and whether this field is (asked before the page host is read).
struct FieldPrefilter {
    std::function<bool(const std::optional<QString>& role, const std::optional<QString>& subrole)> roleTest;
    std::function<bool(const FieldContext& context, const std::optional<QString>& subrole)> fieldTest;
};

// Which fields are ordinary text fields the user fills in.
namespace FieldEligibility {

// "AXTextField", "AXComboBox", "AXTextArea".
const QSet<QString>& eligibleRoles();

// An eligible role whose subrole is neither a search field nor a secure text field.
bool hasEligibleRole(const std::optional<QString>& role, const std::optional<QString>& subrole);

// The whole rule over a context: an eligible role; a text area must be named by a worthy identifier,
// a placeholder or its own label; no bare search identifier; no search or chat marker anywhere that
// names the field.
bool isEligible(const FieldContext& context, const std::optional<QString>& subrole);

} // namespace FieldEligibility

} // namespace gloamer
