#include "settings/DismissedFieldsPage.h"

#include "settings/SettingsListGroup.h"
#include "settings/SettingsRow.h"
#include "settings/StatusBadge.h"
#include "suggestions/SuggestionStore.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace gloamer {

namespace {
QString fieldLabel(const FieldDescription& description)
{
    return description.field.isEmpty() ? QStringLiteral("Unknown field") : description.field;
}

// A dismissed field: what and where, and its "Re-enable" button.
class DismissedFieldRow : public QWidget {
public:
    DismissedFieldRow(const SettingsLook& look, QWidget* parent = nullptr) : QWidget(parent)
    {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(12);
        m_text = new SettingsRowText(look, {}, QString(), SettingsRowText::Options{.lineLimit = 1}, this);
        auto* button = settingsButton(QStringLiteral("Re-enable"), [this] {
            if (onReenable)
                onReenable();
        });
        row->addWidget(m_text, 1);
        row->addWidget(button);
    }
    void show(const DismissedFieldsPage::DismissedField& field)
    {
        const FieldDescription& description = field.description;
        m_text->setTexts(fieldLabel(description),
            description.place.isEmpty() ? std::nullopt : std::optional<QString>(description.place));
    }
    std::function<void()> onReenable;

private:
    SettingsRowText* m_text;
};
} // namespace

DismissedFieldsPage::DismissedFieldsPage(const SettingsPaneContext& context, QWidget* parent)
    : SettingsPaneView(context, parent)
{
    if (SuggestionStore* store = environment().stores.suggestions)
        connect(store, &SuggestionStore::blockedSignaturesChanged, this, [this] { reload(); });
    rebuild();
}

SettingsSubpage DismissedFieldsPage::subpage()
{
    return SettingsSubpage{QStringLiteral("dismissed"), QStringLiteral("Dismissed fields"),
        [](const SettingsPaneContext& context) -> QWidget* { return new DismissedFieldsPage(context); }};
}

void DismissedFieldsPage::reenable(const QString& signature)
{
    SuggestionStore* store = environment().stores.suggestions;
    if (!store || !store->blockedSignatures().contains(signature))
        return;
    QSet<QString> rest = store->blockedSignatures();
    rest.remove(signature);
    store->setBlockedSignatures(rest);
    store->save();
}

void DismissedFieldsPage::reenableAll()
{
    if (SuggestionStore* store = environment().stores.suggestions)
        store->clearBlocklist();
}

void DismissedFieldsPage::reload()
{
    m_fields.clear();
    SuggestionStore* store = environment().stores.suggestions;
    if (store) {
        QStringList signatures(store->blockedSignatures().cbegin(), store->blockedSignatures().cend());
        std::sort(signatures.begin(), signatures.end(),
            [](const QString& a, const QString& b) { return QString::compare(a, b) < 0; });
        const auto displayName = environment().directory.displayName;
        const FieldSignatureDisplay::AppNameLookup appName
            = [displayName](
                  const QString& id) -> std::optional<QString> { return displayName ? displayName(id) : std::nullopt; };
        for (const QString& signature : signatures)
            m_fields.push_back({signature, FieldSignatureDisplay::describe(signature, appName)});
    }
    if (m_list)
        m_list->reload();
    if (m_reenableAll)
        m_reenableAll->parentWidget()->setVisible(!m_fields.empty());
}

void DismissedFieldsPage::build(QVBoxLayout& column)
{
    const SettingsLook& look = environment().look;
    QWidget* body = column.parentWidget();
    column.setSpacing(12);
    m_list = nullptr;
    m_reenableAll = nullptr;
    reload();
    SettingsListGroup::Rows rows{
        .count = [this] { return qsizetype(m_fields.size()); },
        .id = [this](qsizetype index) { return m_fields[std::size_t(index)].signature; },
        .make = {},
        .update =
            [this](QWidget* content, qsizetype index) {
                auto* row = static_cast<DismissedFieldRow*>(content);
                const QString signature = m_fields[std::size_t(index)].signature;
                row->onReenable = [self = QPointer<DismissedFieldsPage>(this), signature] {
                    if (self)
                        self->reenable(signature);
                };
                row->show(m_fields[std::size_t(index)]);
            },
        .name =
            [this](qsizetype index) {
                const FieldDescription& description = m_fields[std::size_t(index)].description;
                return description.place.isEmpty() ? fieldLabel(description)
                                                   : fieldLabel(description) + QStringLiteral(", ") + description.place;
            },
    };
    rows.make = [look, update = rows.update](qsizetype index) -> QWidget* {
        auto* row = new DismissedFieldRow(look);
        update(row, index);
        return row;
    };
    m_list = new SettingsListSection(look, rows, 360,
        QStringLiteral("Gloamer stays quiet in these fields because you dismissed a suggestion there."),
        QStringLiteral("No dismissed fields."), body);
    m_list->list()->setAccessibleName(QStringLiteral("Dismissed fields"));
    column.addWidget(m_list);
    m_reenableAll = settingsButton(QStringLiteral("Re-enable All"), [self = QPointer<DismissedFieldsPage>(this)] {
        if (self)
            self->reenableAll();
    });
    column.addWidget(settingsTrailingActions({m_reenableAll}, body));
    m_reenableAll->parentWidget()->setVisible(!m_fields.empty());
}

} // namespace gloamer
