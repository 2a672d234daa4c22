#include "panel/TagPickerPopover.h"

#include "design/Semantic.h"
#include "design/SettingsHoverButtonStyle.h"
#include "model/TagTokens.h"
#include "panel/SegmentedControl.h"
#include "panel/SymbolButton.h"
#include "panel/TagListView.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <cmath>

namespace gloamer {

namespace {
constexpr double inset = 12;
const HeaderSymbol literalSymbol{QStringLiteral("magnifyingglass"), 11, FontWeight::semibold};
} // namespace

TagPickerPopover::TagPickerPopover(const HeaderContext& context, QWidget* parent) : QWidget(parent), m_context(context)
{
    setObjectName(QStringLiteral("TagPicker"));
    setFixedWidth(int(width));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(int(inset), int(inset), int(inset), int(inset));
    column->setSpacing(10);

    m_noTags = new QLabel(noTagsSentence, this);
    m_noTags->setWordWrap(true);
    m_noTags->setFont(context.ui(12.5, FontWeight::regular));
    column->addWidget(m_noTags);

    m_filter = new QLineEdit(this);
    m_filter->setObjectName(QStringLiteral("TagFilter"));
    m_filter->setPlaceholderText(QStringLiteral("Filter tags"));
    // A reader does not read the placeholder as the field's name.
    m_filter->setAccessibleName(m_filter->placeholderText());
    m_filter->setFont(context.ui(13, FontWeight::regular));
    connect(m_filter, &QLineEdit::textChanged, this, [this] { rebuild(); });
    connect(m_filter, &QLineEdit::returnPressed, this, &TagPickerPopover::submit);
    column->addWidget(m_filter);

    m_scroller = new QScrollArea(this);
    m_scroller->setFrameShape(QFrame::NoFrame);
    // No Tab stop: it says nothing to a reader, and its rows are reached through the filter field.
    m_scroller->setFocusPolicy(Qt::NoFocus);
    m_scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroller->setWidgetResizable(true);
    m_scroller->viewport()->setAutoFillBackground(false);
    m_scroller->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_list = new TagListView(context);
    m_list->onToggle = [this](const Tag& tag) { toggle(tag); };
    m_list->onCurrentRowMoved = [this](const QRectF& row) {
        m_scroller->ensureVisible(int(row.center().x()), int(row.center().y()), 0, int(std::ceil(row.height() / 2)));
    };
    // Back up to the filter the keyboard came down from, the caret where the typing left off: a focus
    // given as by Shift+Tab would select the filter's text, and the next letter would replace it.
    m_list->onLeaveAbove = [this] { m_filter->setFocus(Qt::OtherFocusReason); };
    m_scroller->setWidget(m_list);
    // The scroll area fills its widget's ground; the rows lie on the popover's.
    m_list->setAutoFillBackground(false);
    column->addWidget(m_scroller);

    const SettingsHoverButtonStyle rowStyle{
        SettingsHoverButtonStyle::Shape::roundedRect, SemanticToken{}, Semantic::controlFill, 6};
    m_literal = new SettingsHoverButton(rowStyle, context.appearance, this);
    m_literal->setObjectName(QStringLiteral("LiteralSearchRow"));
    m_literal->setFixedHeight(26);
    m_literal->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_literal->setFocusPolicy(Qt::NoFocus);
    m_literal->setFont(context.ui(13, FontWeight::regular));
    m_literal->setPaintLabel([this](QPainter& p, const QRectF& area, const AppearanceState& a) {
        p.setRenderHint(QPainter::Antialiasing);
        const double mid = area.center().y();
        double x = area.left() + 8;
        literalSymbol.paint(p, QPointF(x + literalSymbol.side() / 2, mid), Semantic::textSecondary.color(a));
        x += literalSymbol.side() + 7;
        const QFontMetricsF metrics(m_literal->font());
        const QString label
            = QStringLiteral("Search for \u201C") + literalSearchText().value_or(QString()) + QStringLiteral("\u201D");
        p.setFont(m_literal->font());
        p.setPen(Semantic::textPrimary.color(a));
        p.drawText(QPointF(x, mid + (metrics.ascent() - metrics.descent()) / 2),
            metrics.elidedText(label, Qt::ElideMiddle, std::max(0.0, area.right() - 8 - x)));
    });
    connect(m_literal, &QAbstractButton::clicked, this, [this] {
        if (const auto text = literalSearchText(); text && onSearchText)
            onSearchText(*text);
    });
    column->addWidget(m_literal);

    m_matchMode = new SegmentedControl({QStringLiteral("Any"), QStringLiteral("All")}, context, this);
    m_matchMode->setToolTip(QStringLiteral("Show clips with any, or all, of the chosen tags"));
    m_matchMode->setAccessibleName(QStringLiteral("Match"));
    connect(m_matchMode, &SegmentedControl::chosen, this, [this](int index) {
        m_mode = index == 0 ? MatchMode::any : MatchMode::all;
        if (onMatchModeChanged)
            onMatchModeChanged(m_mode);
    });
    column->addWidget(m_matchMode);

    // From the filter, Tab (or Down) reaches the tags and then the match mode.
    m_filter->installEventFilter(this);
    setTabOrder(m_filter, m_list);
    setTabOrder(m_list, m_matchMode);

    applyStyle();
    if (context.appearance)
        connect(context.appearance, &Appearance::changed, this, &TagPickerPopover::applyStyle);
    rebuild();
}

void TagPickerPopover::applyStyle()
{
    const AppearanceState a = m_context.appearanceState();
    QPalette secondary = m_noTags->palette();
    secondary.setColor(QPalette::WindowText, Semantic::textSecondary.color(a));
    m_noTags->setPalette(secondary);
    m_filter->setStyleSheet(QStringLiteral("QLineEdit { background: %1; color: %2; border: 1px solid %3;"
                                           " border-radius: 6px; padding: 3px 6px; }")
                                .arg(Semantic::fieldBackground.color(a).name(QColor::HexArgb),
                                    Semantic::textPrimary.color(a).name(QColor::HexArgb),
                                    Semantic::windowStroke.color(a).name(QColor::HexArgb)));
    QPalette field = m_filter->palette();
    field.setColor(QPalette::PlaceholderText, Semantic::textSecondary.color(a));
    m_filter->setPalette(field);
    update();
}

void TagPickerPopover::setAllTags(const QList<Tag>& tags)
{
    if (tags == m_allTags)
        return;
    m_allTags = tags;
    rebuild();
}

void TagPickerPopover::setSelectedTagIDs(const QSet<QUuid>& ids)
{
    if (ids == m_selected)
        return;
    m_selected = ids;
    m_list->setRows(m_list->rows(), m_selected);
}

void TagPickerPopover::setMatchMode(MatchMode mode)
{
    m_mode = mode;
    m_matchMode->setCurrent(mode == MatchMode::any ? 0 : 1);
}

void TagPickerPopover::clearFilter()
{
    if (m_filter->text().isEmpty())
        rebuild();
    else
        m_filter->clear();
}

QList<Tag> TagPickerPopover::matchingTags() const
{
    return TagTokenInput::matchingTags(m_filter->text(), m_allTags);
}

std::optional<QString> TagPickerPopover::literalSearchText() const
{
    if (!matchingTags().isEmpty())
        return std::nullopt;
    return TagTokenInput::literalSearch(m_filter->text());
}

void TagPickerPopover::rebuild()
{
    const bool empty = m_allTags.isEmpty();
    m_noTags->setVisible(empty);
    m_filter->setVisible(!empty);
    m_matchMode->setVisible(!empty);
    const QList<Tag> matches = empty ? QList<Tag>() : matchingTags();
    const bool literal = !empty && matches.isEmpty() && TagTokenInput::literalSearch(m_filter->text()).has_value();
    m_literal->setVisible(literal);
    m_literal->setAccessibleName(
        QStringLiteral("Search for \u201C") + literalSearchText().value_or(QString()) + QStringLiteral("\u201D"));
    m_literal->update();
    m_scroller->setVisible(!empty && !literal);
    m_list->setRows(matches, m_selected);
    const int height = int(std::ceil(std::min(m_list->contentHeight(), listMaximumHeight)));
    m_scroller->setFixedHeight(height);
    m_scroller->verticalScrollBar()->setValue(0);
}

void TagPickerPopover::toggle(const Tag& tag)
{
    QSet<QUuid> ids = m_selected;
    if (ids.contains(tag.id))
        ids.remove(tag.id);
    else
        ids.insert(tag.id);
    setSelectedTagIDs(ids);
    if (onSelectedTagIDsChanged)
        onSelectedTagIDsChanged(ids);
}

void TagPickerPopover::submit()
{
    if (m_allTags.isEmpty())
        return;
    const TagTokenInput::PickerSubmit outcome = TagTokenInput::pickerSubmit(m_filter->text(), m_allTags);
    switch (outcome.kind) {
    case TagTokenInput::PickerSubmit::Kind::toggle:
        toggle(outcome.tag);
        // The keyboard stays in the filter, so a reader hears neither the row nor its new state.
        if (onAnnounce)
            onAnnounce(outcome.tag.name
                + (m_selected.contains(outcome.tag.id) ? QStringLiteral(" checked") : QStringLiteral(" not checked")));
        break;
    case TagTokenInput::PickerSubmit::Kind::search:
        if (onSearchText)
            onSearchText(outcome.text);
        break;
    case TagTokenInput::PickerSubmit::Kind::nothing:
        break;
    }
}

bool TagPickerPopover::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_filter && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Down && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier
            && m_list->isVisibleTo(this) && !m_list->rows().isEmpty()) {
            m_list->setFocus(Qt::TabFocusReason);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TagPickerPopover::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Typing goes straight into the filter.
    if (m_filter->isVisible())
        m_filter->setFocus(Qt::PopupFocusReason);
}

} // namespace gloamer
