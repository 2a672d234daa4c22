#include "settings/RememberedValuesPage.h"

#include "design/Semantic.h"
#include "settings/SettingsListGroup.h"
#include "settings/SettingsRow.h"
#include "settings/SettingsSection.h"
#include "settings/SettingsSegmentedPicker.h"
#include "settings/StatusBadge.h"
#include "suggestions/SemanticRoleStore.h"
#include "suggestions/SuggestionStore.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace gloamer {

namespace {
const QString nothingLearned = QStringLiteral("Nothing learned yet. When you paste or type into a form field Gloamer "
                                              "recognises, it remembers the value for that field and offers it next "
                                              "time.");
} // namespace

LearnedValueRow::LearnedValueRow(const SettingsLook& look, std::function<bool()> screenReader, QWidget* parent)
    : QWidget(parent), m_look(look)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(12);
    m_text = new SettingsRowText(look, {}, QString(), SettingsRowText::Options{.lineLimit = 1}, this);
    m_badge = new StatusBadge(look, QStringLiteral("Typed"), Tone::neutral, this);
    m_uses = settingsLabel(look, {}, TypeScale::Style::rowDetailTabular, Semantic::textSecondary, this);
    m_remove = new RemoveButton(look, QStringLiteral("Delete"), QStringLiteral("trash"), std::move(screenReader), this);
    connect(m_remove, &QAbstractButton::clicked, this, [this] {
        if (onDelete)
            onDelete();
    });
    row->addWidget(m_text, 1);
    row->addWidget(m_badge);
    row->addWidget(m_uses);
    row->addWidget(m_remove);
}

void LearnedValueRow::show(const RememberedValues::Row& row)
{
    const QString shown = RememberedValues::shortened(row.value);
    m_text->setTexts(shown, row.detail.isEmpty() ? std::nullopt : std::optional<QString>(row.detail));
    // Named by the value as the row shows it (never more of it), and by where it was learned, which
    // tells apart one value remembered for two fields.
    m_remove->setAccessibleName(row.detail.isEmpty() ? QStringLiteral("Forget %1").arg(shown)
                                                     : QStringLiteral("Forget %1, %2").arg(shown, row.detail));
    m_badge->setVisible(row.isTypedOnly);
    m_uses->setText(RememberedValues::usesText(row.uses));
}

QString LearnedValueRow::shownValue() const
{
    return m_text->label();
}

bool LearnedValueRow::showsTypedBadge() const
{
    return !m_badge->isHidden();
}

RememberedValuesPage::RememberedValuesPage(
    const SettingsPaneContext& context, std::optional<RememberedValues::Segment> initialSegment, QWidget* parent)
    : SettingsPaneView(context, parent), m_segment(initialSegment)
{
    const SettingsStores& stores = environment().stores;
    if (stores.suggestions) {
        connect(stores.suggestions, &SuggestionStore::entriesChanged, this, [this] { storesChanged(); });
    }
    if (stores.roles)
        connect(stores.roles, &SemanticRoleStore::rolesChanged, this, [this] { storesChanged(); });
    rebuild();
}

SettingsSubpage RememberedValuesPage::subpage()
{
    return SettingsSubpage{QStringLiteral("remembered"), QStringLiteral("Remembered values"),
        [](const SettingsPaneContext& context) -> QWidget* { return new RememberedValuesPage(context); }};
}

Confirmation RememberedValuesPage::clearConfirmation()
{
    return {QStringLiteral("Clear all learned smart suggestions?"),
        QStringLiteral("This also forgets the values Gloamer remembers by field type, like your email address or phone "
                       "number."),
        QStringLiteral("Clear Suggestions")};
}

Confirmation RememberedValuesPage::forgetTypedConfirmation()
{
    return {QStringLiteral("Forget values learned from typing?"),
        QStringLiteral("Values you pasted or accepted are kept. This cannot be undone."),
        QStringLiteral("Forget Typed Values")};
}

RememberedValues RememberedValuesPage::model() const
{
    const SettingsStores& stores = environment().stores;
    RememberedValues values;
    if (stores.suggestions)
        values.entries = stores.suggestions->entries();
    if (stores.roles)
        values.roles = stores.roles->roles();
    return values;
}

RememberedValues::Segment RememberedValuesPage::shownSegment() const
{
    return shownSegment(model());
}

QAbstractButton* RememberedValuesPage::segmentButton(RememberedValues::Segment segment) const
{
    return m_picker ? m_picker->segment(segment == RememberedValues::Segment::forField ? 0 : 1) : nullptr;
}

void RememberedValuesPage::chooseSegment(RememberedValues::Segment segment)
{
    m_segment = segment;
    refresh();
}

void RememberedValuesPage::deleteRow(const RememberedValues::Row& row)
{
    const SettingsStores& stores = environment().stores;
    if (const auto* field = std::get_if<RememberedValues::FieldSource>(&row.source)) {
        if (stores.suggestions)
            stores.suggestions->remove(field->signature, row.value);
    } else if (stores.roles) {
        stores.roles->remove(std::get<RememberedValues::KindSource>(row.source).role, row.value);
    }
}

void RememberedValuesPage::clearAll()
{
    const SettingsStores& stores = environment().stores;
    if (stores.suggestions)
        stores.suggestions->clearAll();
    if (stores.roles) {
        stores.roles->setRoles({});
        stores.roles->save();
    }
}

void RememberedValuesPage::forgetTyped()
{
    const SettingsStores& stores = environment().stores;
    if (stores.suggestions)
        stores.suggestions->forgetTypedOnly();
    if (stores.roles)
        stores.roles->forgetTypedOnly();
}

void RememberedValuesPage::storesChanged()
{
    const bool empty = model().total() == 0;
    if (empty != m_wasEmpty)
        rebuild();
    else
        refresh();
}

void RememberedValuesPage::refresh()
{
    const RememberedValues values = model();
    rankRows(values);
    present(values);
}

void RememberedValuesPage::rankRows(const RememberedValues& values)
{
    const auto displayName = environment().directory.displayName;
    m_rows = values.rows(shownSegment(values), [displayName](const QString& id) -> std::optional<QString> {
        return displayName ? displayName(id) : std::nullopt;
    });
}

RememberedValues::Segment RememberedValuesPage::shownSegment(const RememberedValues& values) const
{
    return m_segment ? *m_segment : values.defaultSegment();
}

void RememberedValuesPage::present(const RememberedValues& values)
{
    if (!m_list)
        return;
    const RememberedValues::Segment segment = shownSegment(values);
    m_picker->setTitle(0, QStringLiteral("For a field  %1").arg(values.forFieldCount()));
    m_picker->setTitle(1, QStringLiteral("By kind  %1").arg(values.byKindCount()));
    m_picker->setCurrent(segment == RememberedValues::Segment::forField ? 0 : 1);
    m_forgetTyped->setVisible(values.hasTyped());
    const bool forField = segment == RememberedValues::Segment::forField;
    m_list->section()->setFooter(forField
            ? QStringLiteral("Values Gloamer offers in the exact field where you used them.")
            : RememberedValues::byKindFooter());
    m_list->emptyFooter()->setFooter(forField ? QStringLiteral("Nothing is remembered for a single field.")
                                              : QStringLiteral("Nothing is remembered by kind yet."),
        false);
    m_list->reload();
}

void RememberedValuesPage::build(QVBoxLayout& column)
{
    const SettingsEnvironment& env = environment();
    const SettingsLook& look = env.look;
    QWidget* body = column.parentWidget();
    column.setSpacing(12);
    m_list = nullptr;
    m_picker = nullptr;
    m_forgetTyped = nullptr;
    const RememberedValues values = model();
    m_wasEmpty = values.total() == 0;
    if (m_wasEmpty) {
        m_rows.clear();
        column.addWidget(new SettingsFooter(look, nothingLearned, false, body));
        return;
    }

    m_picker = new SettingsSegmentedPicker(look, {QString(), QString()}, body);
    m_picker->setAccessibleName(QStringLiteral("Show values remembered"));
    connect(m_picker, &SettingsSegmentedPicker::chosen, this, [this](int index) {
        chooseSegment(index == 0 ? RememberedValues::Segment::forField : RememberedValues::Segment::byKind);
    });
    column.addWidget(m_picker);

    const auto screenReader = env.screenReaderEnabled;
    SettingsListGroup::Rows rows{
        .count = [this] { return qsizetype(m_rows.size()); },
        .id = [this](qsizetype index) { return m_rows[std::size_t(index)].key(); },
        .make = {},
        .update =
            [this](QWidget* content, qsizetype index) {
                auto* row = static_cast<LearnedValueRow*>(content);
                const RememberedValues::Row value = m_rows[std::size_t(index)];
                row->onDelete = [self = QPointer<RememberedValuesPage>(this), value] {
                    if (self)
                        self->deleteRow(value);
                };
                row->show(value);
            },
        .name =
            [this](qsizetype index) {
                const RememberedValues::Row& row = m_rows[std::size_t(index)];
                const QString shown = RememberedValues::shortened(row.value);
                return row.detail.isEmpty() ? shown : shown + QStringLiteral(", ") + row.detail;
            },
    };
    rows.make = [look, screenReader, update = rows.update](qsizetype index) -> QWidget* {
        auto* row = new LearnedValueRow(look, screenReader);
        update(row, index);
        return row;
    };
    // The rows first: a list made empty and filled afterwards kept the height of an empty one.
    rankRows(values);
    m_list = new SettingsListSection(look, rows, 360, QString(), QString(), body);
    m_list->list()->setAccessibleName(QStringLiteral("Remembered values"));
    column.addWidget(m_list);

    m_forgetTyped = settingsButton(QStringLiteral("Forget Typed..."), [self = QPointer<RememberedValuesPage>(this)] {
        if (self)
            confirmDestructive(self, forgetTypedConfirmation(), [self] {
                if (self)
                    self->forgetTyped();
            });
    });
    QPushButton* clear = settingsButton(QStringLiteral("Clear All..."), [self = QPointer<RememberedValuesPage>(this)] {
        if (self)
            confirmDestructive(self, clearConfirmation(), [self] {
                if (self)
                    self->clearAll();
            });
    });
    column.addWidget(settingsTrailingActions({m_forgetTyped, clear}, body));
    present(values);
}

} // namespace gloamer
