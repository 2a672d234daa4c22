#include "settings/TagsSettingsPage.h"

#include "design/AccessibleTraits.h"
#include "design/FocusRing.h"
#include "design/Palette.h"
#include "design/RGBA.h"
#include "design/Semantic.h"
#include "settings/SettingsListGroup.h"
#include "settings/SettingsSection.h"
#include "settings/TagRules.h"
#include "stores/ClipStore.h"
#include "stores/TagStore.h"

#include <QHash>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainterPath>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QToolButton>
#include <QVBoxLayout>

namespace gloamer {

namespace {
const QString noTagsFooter = QStringLiteral("No tags yet. Add one here, or from a clip's right-click menu.");
const QString tagsFooter
    = QStringLiteral("Click a colour to change it, or a name to rename it. Delete appears when you point at a row.");

QColor tagColor(const QString& hex)
{
    return RGBA::fromHex(QStringView(hex), 1).color();
}

// What a reader hears for each colour of the palette; a colour from elsewhere is read as its code.
QString colorName(const QString& hex)
{
    static const QHash<QString, QString> names{{QStringLiteral("5e9eff"), QStringLiteral("Blue")},
        {QStringLiteral("ff6482"), QStringLiteral("Pink")}, {QStringLiteral("30d158"), QStringLiteral("Green")},
        {QStringLiteral("ffd60a"), QStringLiteral("Yellow")}, {QStringLiteral("bf5af2"), QStringLiteral("Purple")},
        {QStringLiteral("ff9f0a"), QStringLiteral("Orange")}, {QStringLiteral("64d2ff"), QStringLiteral("Light blue")},
        {QStringLiteral("ff453a"), QStringLiteral("Red")}};
    return names.value(hex.toLower(), hex);
}

// A colour circle with an inner outline in the separator colour.
class Swatch : public QAbstractButton {
public:
    Swatch(const SettingsLook& look, int diameter, QWidget* parent) : QAbstractButton(parent), m_look(look)
    {
        setFixedSize(diameter, diameter);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
    }
    QString hex;
    // A choice in the palette popup: Return picks it, as in any dialog, not only Space.
    bool picksOnReturn = false;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        if (picksOnReturn && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
            && event->modifiers() == Qt::NoModifier) {
            click();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // With the keyboard on it, the colour shrinks inside the ring.
        const double inset = hasFocus() ? FocusRing::width + 1 : 0.5;
        const QRectF circle = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
        painter.setPen(QPen(m_look.color(Semantic::separator), 1));
        painter.setBrush(tagColor(hex));
        painter.drawEllipse(circle);
        QPainterPath ring;
        ring.addEllipse(FocusRing::inset(QRectF(rect())));
        FocusRing::paint(painter, *this, ring, m_look.state());
    }

private:
    SettingsLook m_look;
};
} // namespace

TagRowView::TagRowView(const SettingsLook& look, std::function<bool()> screenReader, QWidget* parent)
    : QWidget(parent), m_look(look)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    auto* swatch = new Swatch(look, 14, this);
    swatch->setToolTip(QStringLiteral("Change color"));
    m_swatch = swatch;
    connect(m_swatch, &QAbstractButton::clicked, this, [this] { openColors(); });
    m_name = new QLineEdit(this);
    m_name->setFrame(false);
    m_name->setPlaceholderText(QStringLiteral("Tag name"));
    m_name->setFont(look.font(TypeScale::Style::rowLabel));
    QPalette palette = m_name->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, look.color(Semantic::textPrimary));
    m_name->setPalette(palette);
    const auto commit = [this] {
        if (auto name = TagRules::committedName(m_name->text(), m_tag.name); name && onRename)
            onRename(*name);
    };
    connect(m_name, &QLineEdit::textEdited, this, commit);
    connect(m_name, &QLineEdit::returnPressed, this, commit);
    m_usage = settingsLabel(look, {}, TypeScale::Style::rowDetailTabular, Semantic::textSecondary, this);
    m_remove
        = new RemoveButton(look, QStringLiteral("Delete tag"), QStringLiteral("trash"), std::move(screenReader), this);
    connect(m_remove, &QAbstractButton::clicked, this, [this] {
        if (onDelete)
            onDelete();
    });
    row->addWidget(m_swatch);
    row->addWidget(m_name, 1);
    row->addWidget(m_usage);
    row->addWidget(m_remove);
}

void TagRowView::show(const Tag& tag, int usage)
{
    const bool sameTag = m_tag.id == tag.id;
    m_tag = tag;
    static_cast<Swatch*>(m_swatch)->hex = tag.colorHex;
    m_swatch->update();
    // What the user types stays as typed (spaces included) while the stored name is its trimmed form.
    if (!sameTag || !m_name->hasFocus())
        m_name->setText(tag.name);
    m_usage->setText(TagRules::usageText(usage));
    // Every row has the same three controls: each says which tag it acts on.
    m_swatch->setAccessibleName(QStringLiteral("Change color of %1").arg(tag.name));
    m_swatch->setAccessibleDescription(colorName(tag.colorHex));
    m_name->setAccessibleName(QStringLiteral("Tag name, %1").arg(tag.name));
    m_remove->setAccessibleName(QStringLiteral("Delete tag %1").arg(tag.name));
}

QWidget* TagRowView::openColors()
{
    auto* popup = new QFrame(this, Qt::Popup);
    popup->setAttribute(Qt::WA_DeleteOnClose);
    popup->setObjectName(QStringLiteral("TagColors"));
    AccessibleTraits::setRole(*popup, QAccessible::Dialog);
    popup->setAccessibleName(QStringLiteral("Colors for %1").arg(m_tag.name));
    auto* row = new QHBoxLayout(popup);
    row->setContentsMargins(12, 12, 12, 12);
    row->setSpacing(8);
    QWidget* current = nullptr;
    for (const auto& hex : Palette::tagPalette) {
        auto* choice = new Swatch(m_look, 20, popup);
        choice->hex = QString::fromLatin1(hex.data(), qsizetype(hex.size()));
        choice->picksOnReturn = true;
        choice->setAccessibleName(colorName(choice->hex));
        // One choice among eight: a reader is told which the tag has now. Not exclusive buttons: those
        // share one Tab stop and choose as the arrows pass, and each choice here recolours at once.
        AccessibleTraits::setRole(*choice, QAccessible::RadioButton);
        choice->setCheckable(true);
        if (choice->hex.compare(m_tag.colorHex, Qt::CaseInsensitive) == 0) {
            current = choice;
            choice->setChecked(true);
        }
        connect(choice, &QAbstractButton::clicked, this, [this, popup, value = choice->hex] {
            if (onRecolor)
                onRecolor(value);
            popup->close();
        });
        row->addWidget(choice);
    }
    // The popup's own focus dies with it, and the window would hand the keyboard to its first control:
    // it goes back to the swatch that opened the colours, where the user was.
    connect(popup, &QObject::destroyed, m_swatch, [swatch = m_swatch] {
        if (swatch->window()->isActiveWindow())
            swatch->setFocus(Qt::PopupFocusReason);
    });
    popup->adjustSize();
    popup->move(m_swatch->mapToGlobal(QPoint(-popup->width() / 2 + m_swatch->width() / 2, m_swatch->height() + 4)));
    popup->show();
    // The keyboard, and with it a reader, starts on the tag's colour: Tab moves along, Space chooses.
    if (current)
        current->setFocus(Qt::PopupFocusReason);
    return popup;
}

TagsSettingsPage::TagsSettingsPage(const SettingsPaneContext& context, QWidget* parent)
    : SettingsPaneView(context, parent)
{
    const SettingsStores& stores = environment().stores;
    rebuild();
    if (stores.tags)
        connect(stores.tags, &TagStore::tagsChanged, this, [this] { reload(); });
    if (stores.clips)
        connect(stores.clips, &ClipStore::itemsChanged, this, [this] { reload(); });
}

SettingsSubpage TagsSettingsPage::subpage()
{
    return SettingsSubpage{QStringLiteral("tags"), QStringLiteral("Tags"),
        [](const SettingsPaneContext& context) -> QWidget* { return new TagsSettingsPage(context); }};
}

void TagsSettingsPage::addTag()
{
    if (TagStore* tags = environment().stores.tags)
        tags->add(QStringLiteral("New tag"), TagRules::newTagColor(tags->tags().size()));
}

void TagsSettingsPage::reload()
{
    const SettingsStores& stores = environment().stores;
    m_usage = stores.clips ? TagRules::usageCounts(stores.clips->items()) : QHash<QUuid, int>{};
    if (m_footer)
        m_footer->setFooter(stores.tags && !stores.tags->tags().isEmpty() ? tagsFooter : noTagsFooter, false);
    if (m_list)
        m_list->reload();
}

void TagsSettingsPage::build(QVBoxLayout& column)
{
    const SettingsEnvironment& env = environment();
    const SettingsLook& look = env.look;
    TagStore* tags = env.stores.tags;
    QWidget* body = column.parentWidget();
    if (!tags)
        return;
    m_usage = env.stores.clips ? TagRules::usageCounts(env.stores.clips->items()) : QHash<QUuid, int>{};

    QToolButton* add = settingsAddButton(look, QStringLiteral("New Tag"), body);
    connect(add, &QToolButton::clicked, this, [this] { addTag(); });

    const auto screenReader = env.screenReaderEnabled;
    SettingsListGroup::Rows rows{
        .count = [tags] { return tags->tags().size(); },
        .id = [tags](qsizetype index) { return tags->tags().at(index).id.toString(); },
        .make = [look, screenReader](qsizetype) -> QWidget* { return new TagRowView(look, screenReader); },
        .update = {},
        .name = [tags](qsizetype index) { return tags->tags().at(index).name; },
    };
    rows.update = [this, tags](QWidget* content, qsizetype index) {
        auto* row = static_cast<TagRowView*>(content);
        const Tag tag = tags->tags().at(index);
        const QUuid id = tag.id;
        row->onRename = [tags, id](const QString& name) { tags->rename(id, name); };
        row->onRecolor = [tags, id](const QString& hex) { tags->recolor(id, hex); };
        row->onDelete = [tags, id] { tags->remove(id); };
        row->show(tag, m_usage.value(id, 0));
    };
    auto make = rows.make;
    auto update = rows.update;
    rows.make = [make, update](qsizetype index) {
        QWidget* content = make(index);
        update(content, index);
        return content;
    };
    auto* section
        = new SettingsSection(look, std::nullopt, tags->tags().isEmpty() ? noTagsFooter : tagsFooter, false, body);
    m_list = new SettingsListGroup(look, rows, 360, add, section);
    m_list->setAccessibleName(QStringLiteral("Tags"));
    section->addRow(m_list);
    m_footer = section->footer();
    column.addWidget(section);
}

} // namespace gloamer
