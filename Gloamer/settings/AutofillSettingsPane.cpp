#include "settings/AutofillSettingsPane.h"

#include "settings/DismissedFieldsPage.h"
#include "settings/RememberedValuesPage.h"
#include "settings/SettingsRow.h"
#include "settings/SettingsSection.h"
#include "settings/SettingsSwitch.h"
#include "stores/SettingsStore.h"
#include "suggestions/SemanticRoleStore.h"
#include "suggestions/SuggestionStore.h"

#include <QVBoxLayout>

namespace gloamer {

AutofillSettingsPane::AutofillSettingsPane(const SettingsPaneContext& context, QWidget* parent)
    : SettingsPaneView(context, parent)
{
    const SettingsStores& stores = environment().stores;
    if (stores.settings) {
        connect(stores.settings, &SettingsStore::smartFillEnabledChanged, this, [this] { rebuild(); });
        connect(stores.settings, &SettingsStore::suggestionBubbleEnabledChanged, this, [this] { rebuild(); });
        connect(stores.settings, &SettingsStore::pasteShapingEnabledChanged, this, [this] { rebuild(); });
    }
    if (stores.suggestions) {
        connect(stores.suggestions, &SuggestionStore::entriesChanged, this, [this] { rebuild(); });
        connect(stores.suggestions, &SuggestionStore::blockedSignaturesChanged, this, [this] { rebuild(); });
    }
    if (stores.roles)
        connect(stores.roles, &SemanticRoleStore::rolesChanged, this, [this] { rebuild(); });
    rebuild();
}

qsizetype AutofillSettingsPane::rememberedCount() const
{
    const SettingsStores& stores = environment().stores;
    RememberedValues values;
    if (stores.suggestions)
        values.entries = stores.suggestions->entries();
    if (stores.roles)
        values.roles = stores.roles->roles();
    return values.total();
}

void AutofillSettingsPane::build(QVBoxLayout& column)
{
    const SettingsEnvironment& env = environment();
    const SettingsLook& look = env.look;
    const SettingsStores& stores = env.stores;
    QWidget* body = column.parentWidget();

    if (SettingsStore* settings = stores.settings) {
        auto* suggestions = new SettingsSection(look, QStringLiteral("Suggestions"),
            QStringLiteral("Tidying only changes what is typed into the field. Your saved value never changes."), false,
            body);
        struct SwitchRow {
            QString label;
            QString detail;
            bool on;
            void (SettingsStore::*set)(bool);
        };
        const SwitchRow switches[] = {
            {QStringLiteral("Smart Fill"), QStringLiteral("Offer a saved value for the field you click into."),
                settings->smartFillEnabled(), &SettingsStore::setSmartFillEnabled},
            {QStringLiteral("Suggest from the notch"),
                QStringLiteral("Show the suggestion under the notch, even with the panel closed."),
                settings->suggestionBubbleEnabled(), &SettingsStore::setSuggestionBubbleEnabled},
            {QStringLiteral("Tidy values when filling"),
                QStringLiteral("Drop formatting a field rejects, like spaces in a phone number."),
                settings->pasteShapingEnabled(), &SettingsStore::setPasteShapingEnabled},
        };
        for (const SwitchRow& row : switches) {
            auto* control = new SettingsSwitch(look, row.label, row.on, false, body);
            connect(control, &QAbstractButton::toggled, settings, row.set);
            suggestions->addRow(new SettingsRow(look, row.label, row.detail, control));
        }
        column.addWidget(suggestions);
    }

    if (stores.suggestions || stores.roles) {
        auto* remembers = new SettingsSection(look, QStringLiteral("What Gloamer remembers"),
            QStringLiteral("Learning from what you type is in Privacy."), false, body);
        remembers->addRow(new SettingsLinkRow(look, QStringLiteral("Remembered values"),
            QString::number(rememberedCount()), [this] { openSubpage(RememberedValuesPage::subpage()); }));
        if (stores.suggestions)
            remembers->addRow(new SettingsLinkRow(look, QStringLiteral("Dismissed fields"),
                QString::number(stores.suggestions->blockedSignatures().size()),
                [this] { openSubpage(DismissedFieldsPage::subpage()); }));
        column.addWidget(remembers);
    }
}

} // namespace gloamer
