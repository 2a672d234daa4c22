#include "panel/SecretChoiceAction.h"

#include "panel/PanelActions.h"
#include "stores/ClipStore.h"
#include "stores/FolderStore.h"
#include "stores/SecretChoiceStore.h"

namespace gloamer::SecretChoiceAction {

SecretVerdict verdict(SecretChoice choice, const ClipItem& item)
{
    SecretVerdict result = item.secret.value_or(SecretVerdict{.score = 0,
        .kind = SecretKind::none,
        .fromOtherDevice = false,
        .choice = std::nullopt,
        .modelVersion = SecretVerdict::kCurrentModelVersion,
        .assessedLater = true});
    result.choice = choice;
    return result;
}

void apply(SecretChoice choice, const ClipItem& item, ClipStore& history, FolderStore& folders,
    SecretChoiceStore* choices, PanelActions* actions)
{
    const SecretVerdict chosen = verdict(choice, item);
    history.setSecretVerdict(item.id, chosen);
    folders.updateItemEverywhere(item.id, [&chosen](ClipItem& copy) { copy.secret = chosen; });
    if (choice == SecretChoice::notSecret) {
        if (choices)
            choices->markNotSecret(item.content.toString());
        return;
    }
    if (choices)
        choices->unmarkNotSecret(item.content.toString());
    if (actions)
        actions->forgetLearnedValue(item.content);
}

} // namespace gloamer::SecretChoiceAction
