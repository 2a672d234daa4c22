#include "fields/FocusContextReader.h"

#include "platform/AccessibilityNames.h"
#include "fields/SearchBoxRules.h"

namespace gloamer::FieldEligibility {

const QSet<QString>& eligibleRoles()
{
    static const QSet<QString> set = {AX::textField, AX::comboBox, AX::textArea};
    return set;
}

bool hasEligibleRole(const std::optional<QString>& role, const std::optional<QString>& subrole)
{
    if (!role || !eligibleRoles().contains(*role))
        return false;
    return !subrole || (*subrole != AX::searchField && *subrole != AX::secureTextField);
}

bool isEligible(const FieldContext& context, const std::optional<QString>& subrole)
{
    if (!hasEligibleRole(context.fieldRole, subrole))
        return false;
    const std::optional<QString> identifier
        = context.fieldIdentifier ? context.fieldIdentifier : context.fieldDOMIdentifier;
    const std::optional<QString> ownLabel = context.labelIsHarvested ? std::nullopt : context.fieldLabel;
    const bool named = context.fieldPlaceholder || ownLabel;
    if (context.fieldRole == AX::textArea && !named
        && !(identifier && IdentifierHeuristic::isSignatureWorthy(*identifier)))
        return false;
    if (identifier) {
        if (SearchBoxRules::isBareSearchName(*identifier))
            return false;
        if (!named && SearchBoxRules::containsMarker(*identifier))
            return false;
    }
    if (context.fieldPlaceholder && SearchBoxRules::containsMarker(*context.fieldPlaceholder))
        return false;
    return !(context.fieldLabel && SearchBoxRules::containsMarker(*context.fieldLabel));
}

} // namespace gloamer::FieldEligibility
