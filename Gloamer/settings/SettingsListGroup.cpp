#include "settings/SettingsListGroup.h"

#include "design/ContinuousCorners.h"
#include "design/FocusRing.h"
#include "design/Semantic.h"
#include "design/Symbols.h"
#include "settings/SettingsSection.h"

#include <QAccessible>
#include <QApplication>
#include <QAccessibleWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPainter>
#include <QPaintEvent>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QSet>
#include <QVBoxLayout>

#include <limits>

namespace gloamer {

namespace {
constexpr int addRowHeight = 28;
constexpr int separatorInset = 12;
constexpr SemanticToken clear{RGBA{0, 0, 0, 0}, RGBA{0, 0, 0, 0}, std::nullopt, std::nullopt};

// The strip under a list holding its add control, with a hairline across the whole width on top.
class AddRowStrip : public QWidget {
public:
    AddRowStrip(const SettingsLook& look, QWidget* parent) : QWidget(parent), m_look(look) { }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Under an empty list the strip is the group's top edge: its line must not cross the corners.
        for (QWidget* up = parentWidget(); up; up = up->parentWidget())
            if (auto* surface = qobject_cast<SettingsGroupSurface*>(up)) {
                painter.setClipPath(surface->outline().translated(-QPointF(mapTo(surface, QPoint(0, 0)))));
                break;
            }
        painter.fillRect(QRect(0, 0, width(), 1), m_look.color(Semantic::separator));
    }

private:
    SettingsLook m_look;
};
// The group surface a list stands in, if any: its add row is read there, after the list.
SettingsGroupSurface* groupOf(const SettingsListGroup& list)
{
    return qobject_cast<SettingsGroupSurface*>(list.parentWidget());
}

// A screen reader counts a list's entries and reads each as one, as in an item view: the list's
// children are its rows on show, top to bottom, with nothing between (the viewport and the scroll bar
// are parts of the layout a reader has no use for, and the keyboard is on the list, never on them).
// The add row is no entry: it is read after the list, in the group around it.
class ListGroupAccessible : public QAccessibleWidget {
public:
    explicit ListGroupAccessible(SettingsListGroup* list) : QAccessibleWidget(list, QAccessible::List) { }

    int childCount() const override { return int(parts().size()); }

    QAccessibleInterface* child(int index) const override
    {
        const QWidgetList list = parts();
        return index >= 0 && index < list.size() ? QAccessible::queryAccessibleInterface(list.at(index)) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        if (!child || !child->object())
            return -1;
        return int(parts().indexOf(qobject_cast<QWidget*>(child->object())));
    }

private:
    QWidgetList parts() const
    {
        const auto* list = static_cast<const SettingsListGroup*>(widget());
        QWidgetList parts;
        for (SettingsListItem* item : list->visibleItems())
            parts << item;
        if (list->addRow() && !groupOf(*list))
            parts << list->addRow();
        return parts;
    }
};

// A row: an entry of the list, named by its page.
class ListItemAccessible : public QAccessibleWidget {
public:
    explicit ListItemAccessible(SettingsListItem* item) : QAccessibleWidget(item, QAccessible::ListItem) { }

    QAccessibleInterface* parent() const override
    {
        if (QWidget* list = listOf(*widget()))
            return QAccessible::queryAccessibleInterface(list);
        return QAccessibleWidget::parent();
    }

private:
    static SettingsListGroup* listOf(const QWidget& item)
    {
        QWidget* viewport = item.parentWidget();
        return viewport ? qobject_cast<SettingsListGroup*>(viewport->parentWidget()) : nullptr;
    }
};

// The add row, read in the group that holds its list.
class AddRowAccessible : public QAccessibleWidget {
public:
    explicit AddRowAccessible(QWidget* row) : QAccessibleWidget(row, QAccessible::Client) { }

    QAccessibleInterface* parent() const override
    {
        if (const auto* list = qobject_cast<SettingsListGroup*>(widget()->parentWidget()))
            if (SettingsGroupSurface* group = groupOf(*list))
                return QAccessible::queryAccessibleInterface(group);
        return QAccessibleWidget::parent();
    }
};

// A group surface: its rows, each list followed by its add row.
class GroupSurfaceAccessible : public QAccessibleWidget {
public:
    explicit GroupSurfaceAccessible(QWidget* surface) : QAccessibleWidget(surface, QAccessible::Client) { }

    int childCount() const override { return int(parts().size()); }

    QAccessibleInterface* child(int index) const override
    {
        const QList<QAccessibleInterface*> list = parts();
        return index >= 0 && index < list.size() ? list.at(index) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return int(parts().indexOf(const_cast<QAccessibleInterface*>(child)));
    }

private:
    QList<QAccessibleInterface*> parts() const
    {
        QList<QAccessibleInterface*> parts;
        for (int i = 0, count = QAccessibleWidget::childCount(); i < count; ++i) {
            QAccessibleInterface* each = QAccessibleWidget::child(i);
            if (!each)
                continue;
            parts << each;
            if (const auto* list = qobject_cast<SettingsListGroup*>(each->object()); list && list->addRow())
                if (QAccessibleInterface* row = QAccessible::queryAccessibleInterface(list->addRow()))
                    parts << row;
        }
        return parts;
    }
};

QAccessibleInterface* listGroupAccessible(const QString& className, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    auto* widget = static_cast<QWidget*>(object);
    if (className == QLatin1String(SettingsListGroup::staticMetaObject.className()))
        return new ListGroupAccessible(static_cast<SettingsListGroup*>(widget));
    if (className == QLatin1String(SettingsListItem::staticMetaObject.className()))
        return new ListItemAccessible(static_cast<SettingsListItem*>(widget));
    if (className == QLatin1String(SettingsGroupSurface::staticMetaObject.className()))
        return new GroupSurfaceAccessible(widget);
    if (dynamic_cast<AddRowStrip*>(widget))
        return new AddRowAccessible(widget);
    return nullptr;
}
} // namespace

SettingsListItem::SettingsListItem(QWidget* parent) : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(12);
    setMinimumHeight(40);
    setAttribute(Qt::WA_Hover);
}

void SettingsListItem::setContent(QWidget* content)
{
    m_content = content;
    layout()->addWidget(content);
}

void SettingsListItem::enterEvent(QEnterEvent* event)
{
    setHovered(true);
    QWidget::enterEvent(event);
}

void SettingsListItem::leaveEvent(QEvent* event)
{
    setHovered(false);
    QWidget::leaveEvent(event);
}

void SettingsListItem::setHovered(bool hovered)
{
    if (m_hovered == hovered)
        return;
    m_hovered = hovered;
    for (RemoveButton* button : findChildren<RemoveButton*>())
        button->update();
}

RemoveButton::RemoveButton(const SettingsLook& look, const QString& help, const QString& symbol,
    std::function<bool()> screenReader, QWidget* parent)
    : SettingsHoverButton(
        {SettingsHoverButtonStyle::Shape::roundedRect, clear, Semantic::controlFill, 6}, look.appearance, parent),
      m_look(look), m_symbol(symbol), m_screenReader(std::move(screenReader))
{
    setToolTip(help);
    setAccessibleName(help);
    setFixedSize(22, 22);
    setPaintLabel([this](QPainter& painter, const QRectF& rect, const AppearanceState&) {
        const QRectF glyph(rect.center().x() - 6, rect.center().y() - 6, 12, 12);
        Symbols::paint(
            painter, glyph, m_symbol, m_look.color(isHovered() ? Semantic::dangerText : Semantic::textSecondary), 2.2);
    });
}

bool RemoveButton::isShown() const
{
    if (isHovered() || (m_screenReader && m_screenReader()))
        return true;
    for (QWidget* up = parentWidget(); up; up = up->parentWidget())
        if (auto* item = qobject_cast<SettingsListItem*>(up))
            return item->isRowHovered();
    return true;
}

void RemoveButton::paintEvent(QPaintEvent* event)
{
    // A button the keyboard reached shows, or Tab would stop on nothing visible.
    if (isShown() || hasFocus())
        SettingsHoverButton::paintEvent(event);
}

SettingsListGroup::SettingsListGroup(
    const SettingsLook& look, Rows rows, int maxHeight, QWidget* addControl, QWidget* parent)
    : QAbstractScrollArea(parent), m_look(look), m_rows(std::move(rows)), m_maxHeight(maxHeight),
      m_addControl(addControl)
{
    static const bool accessible = [] {
        QAccessible::installFactory(listGroupAccessible);
        return true;
    }();
    Q_UNUSED(accessible);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    viewport()->setAutoFillBackground(false);
    setAutoFillBackground(false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    verticalScrollBar()->setSingleStep(20);
    if (addControl) {
        m_addRow = new AddRowStrip(look, this);
        auto* row = new QHBoxLayout(m_addRow);
        row->setContentsMargins(8, 0, 8, 0);
        row->addWidget(addControl);
        row->addStretch(1);
        setViewportMargins(0, 0, 0, addRowHeight);
    }
    reload();
}

void SettingsListGroup::reload()
{
    m_count = m_rows.count ? m_rows.count() : 0;
    // A list with rows scrolls by keys; an empty one has nothing for the keyboard to stop at.
    const bool wasFocused = hasFocus();
    setFocusPolicy(m_count > 0 ? Qt::TabFocus : Qt::NoFocus);
    if (wasFocused && m_count == 0)
        focusNextChild();
    if (m_count > 0 && m_shown.isEmpty() && m_spare.empty()) {
        // Rows of one list are one height; the first row tells it.
        auto* probe = new SettingsListItem(viewport());
        probe->setContent(m_rows.make(0));
        watchKeys(probe);
        m_rowHeight = std::max(40, probe->sizeHint().height());
        probe->hide();
        m_spare.push_back(probe);
    }
    updateScrollRange();
    updateGeometry();
    layoutRows();
    viewport()->update();
}

int SettingsListGroup::listHeight() const
{
    const qint64 content = qint64(m_count) * m_rowHeight;
    return int(std::min<qint64>(m_maxHeight, content));
}

QSize SettingsListGroup::sizeHint() const
{
    return {200, listHeight() + (m_addRow ? addRowHeight : 0)};
}

void SettingsListGroup::updateScrollRange()
{
    const qint64 content = qint64(m_count) * m_rowHeight;
    const int visible = listHeight();
    verticalScrollBar()->setPageStep(visible);
    verticalScrollBar()->setRange(0, int(std::max<qint64>(0, content - visible)));
}

void SettingsListGroup::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    if (m_addRow)
        m_addRow->setGeometry(0, height() - addRowHeight, width(), addRowHeight);
    updateScrollRange();
    layoutRows();
}

void SettingsListGroup::scrollContentsBy(int, int)
{
    layoutRows();
    viewport()->update();
}

void SettingsListGroup::scrollToIndex(qsizetype index)
{
    const int top = int(index * m_rowHeight);
    QScrollBar* bar = verticalScrollBar();
    if (top < bar->value())
        bar->setValue(top);
    else if (top + m_rowHeight > bar->value() + viewport()->height())
        bar->setValue(top + m_rowHeight - viewport()->height());
}

SettingsListItem* SettingsListGroup::takeItem(
    const QString& id, qsizetype index, QHash<QString, SettingsListItem*>& previous)
{
    SettingsListItem* item = previous.take(id);
    if (!item && !m_spare.empty()) {
        item = m_spare.back();
        m_spare.pop_back();
    }
    if (item) {
        m_rows.update(item->content(), index);
    } else {
        item = new SettingsListItem(viewport());
        item->setContent(m_rows.make(index));
        watchKeys(item);
    }
    item->itemID = id;
    item->itemIndex = index;
    // Told to a reader only when it changes: rows are laid out again on every step of a scroll.
    if (const QString name = m_rows.name ? m_rows.name(index) : QString(); item->accessibleName() != name)
        item->setAccessibleName(name);
    return item;
}

void SettingsListGroup::layoutRows()
{
    // A row that goes (its item forgotten) or scrolls away must not take the keyboard out of the list:
    // it stays on the row that takes the place of the one it was on.
    QWidget* focused = QApplication::focusWidget();
    SettingsListItem* focusedItem = focused ? rowOf(focused) : nullptr;
    const QString focusedID = focusedItem ? focusedItem->itemID : QString();
    const qsizetype focusedIndex = focusedItem ? focusedItem->itemIndex : -1;
    const qsizetype focusedColumn = focusedItem ? columnOf(stopsIn(focusedItem), focused) : 0;
    const QScopedValueRollback<bool> layingOut(m_layingOut, true);

    QHash<QString, SettingsListItem*> previous = std::move(m_shown);
    m_shown.clear();
    const int offset = verticalScrollBar()->value();
    const int height = viewport()->height() > 0 ? viewport()->height() : listHeight();
    std::vector<std::pair<qsizetype, QString>> wanted;
    if (m_count > 0 && height > 0) {
        const qsizetype first = std::clamp<qsizetype>(offset / m_rowHeight, 0, m_count - 1);
        const qsizetype last = std::clamp<qsizetype>((offset + height - 1) / m_rowHeight, 0, m_count - 1);
        for (qsizetype index = first; index <= last; ++index)
            wanted.emplace_back(index, m_rows.id(index));
    }
    // Rows whose item left the view are free for the items coming into it.
    QSet<QString> wantedIDs;
    for (const auto& [index, id] : wanted)
        wantedIDs.insert(id);
    for (auto it = previous.begin(); it != previous.end();) {
        if (wantedIDs.contains(it.key())) {
            ++it;
            continue;
        }
        it.value()->hide();
        m_spare.push_back(it.value());
        it = previous.erase(it);
    }
    for (const auto& [index, id] : wanted) {
        SettingsListItem* item = takeItem(id, index, previous);
        item->setGeometry(0, int(index * m_rowHeight) - offset, viewport()->width(), m_rowHeight);
        item->show();
        m_shown.insert(id, item);
    }
    for (SettingsListItem* unused : std::as_const(previous)) {
        unused->hide();
        m_spare.push_back(unused);
    }
    putRowsInScreenOrder();

    if (!focusedItem || (focusedItem->isVisible() && focusedItem->itemID == focusedID && focused->hasFocus()))
        return;
    if (m_count == 0)
        return;
    if (SettingsListItem* now = shownAt(std::min(focusedIndex, m_count - 1))) {
        const std::vector<QWidget*> stops = stopsIn(now);
        if (!stops.empty()) {
            stops[std::size_t(std::min<qsizetype>(focusedColumn, qsizetype(stops.size()) - 1))]->setFocus(
                Qt::OtherFocusReason);
            return;
        }
    }
    setFocus(Qt::OtherFocusReason);
}

SettingsListItem* SettingsListGroup::rowOf(const QWidget* widget) const
{
    for (const QWidget* up = widget; up && up != this; up = up->parentWidget())
        if (up->parentWidget() == viewport())
            return qobject_cast<SettingsListItem*>(const_cast<QWidget*>(up));
    return nullptr;
}

std::vector<QWidget*> SettingsListGroup::stopsIn(const SettingsListItem* item)
{
    std::vector<QWidget*> stops;
    for (QWidget* widget : item->findChildren<QWidget*>())
        if ((widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !widget->focusProxy() && widget->isEnabled()
            && widget->isVisibleTo(item))
            stops.push_back(widget);
    std::ranges::stable_sort(stops, {}, [item](const QWidget* widget) { return widget->mapTo(item, QPoint()).x(); });
    return stops;
}

qsizetype SettingsListGroup::columnOf(const std::vector<QWidget*>& stops, const QWidget* widget)
{
    for (std::size_t i = 0; i < stops.size(); ++i)
        if (stops[i] == widget || stops[i]->isAncestorOf(widget))
            return qsizetype(i);
    return 0;
}

SettingsListItem* SettingsListGroup::shownAt(qsizetype index) const
{
    for (SettingsListItem* item : m_shown)
        if (item->itemIndex == index)
            return item;
    return nullptr;
}

bool SettingsListGroup::focusRow(qsizetype index, qsizetype column, Qt::FocusReason reason)
{
    scrollToIndex(index);
    SettingsListItem* item = shownAt(index);
    if (!item)
        return false;
    const std::vector<QWidget*> stops = stopsIn(item);
    if (stops.empty())
        return false;
    stops[std::size_t(std::clamp<qsizetype>(column, 0, qsizetype(stops.size()) - 1))]->setFocus(reason);
    return true;
}

void SettingsListGroup::putRowsInScreenOrder()
{
    // Recycled rows keep the order they were made in: a reader lists the children, and Tab follows the
    // focus chain, in that order. Both are put back in step with the screen, top to bottom.
    QWidget* previous = this;
    for (SettingsListItem* item : visibleItems()) {
        item->raise();
        for (QWidget* stop : stopsIn(item)) {
            QWidget::setTabOrder(previous, stop);
            previous = stop;
        }
    }
}

void SettingsListGroup::watchKeys(SettingsListItem* item)
{
    for (QWidget* widget : item->findChildren<QWidget*>())
        widget->installEventFilter(this);
}

// Only the rows in view exist, so the keyboard's way through the list is the list's own: Tab goes
// through a row's controls and on to the next row, scrolling it into view, and leaves the list after
// the last row; Shift+Tab walks back the same way.
bool SettingsListGroup::focusNextPrevChild(bool next)
{
    QWidget* focused = QApplication::focusWidget();
    SettingsListItem* item = focused ? rowOf(focused) : nullptr;
    if (!item)
        return QAbstractScrollArea::focusNextPrevChild(next);
    // A row hidden with the keyboard on it while the rows are laid out: the layout finds the
    // keyboard its row afterwards.
    if (m_layingOut) {
        setFocus(Qt::OtherFocusReason);
        return true;
    }
    const Qt::FocusReason reason = next ? Qt::TabFocusReason : Qt::BacktabFocusReason;
    const std::vector<QWidget*> stops = stopsIn(item);
    const qsizetype column = columnOf(stops, focused) + (next ? 1 : -1);
    if (column >= 0 && column < qsizetype(stops.size())) {
        stops[std::size_t(column)]->setFocus(reason);
        return true;
    }
    const qsizetype row = item->itemIndex + (next ? 1 : -1);
    if (row >= 0 && row < m_count && focusRow(row, next ? 0 : std::numeric_limits<qsizetype>::max(), reason))
        return true;
    if (!next) {
        setFocus(reason);
        return true;
    }
    for (QWidget* widget = nextInFocusChain(); widget && widget != this; widget = widget->nextInFocusChain())
        if (!isAncestorOf(widget) && widget->window() == window()
            && (widget->focusPolicy() & Qt::TabFocus) == Qt::TabFocus && !widget->focusProxy() && widget->isVisible()
            && widget->isEnabled()) {
            widget->setFocus(reason);
            return true;
        }
    return QAbstractScrollArea::focusNextPrevChild(next);
}

// Up and Down move between rows, to the control in the same place of the row above or below.
bool SettingsListGroup::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const bool up = key->key() == Qt::Key_Up;
        if ((up || key->key() == Qt::Key_Down) && (key->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            auto* widget = qobject_cast<QWidget*>(watched);
            SettingsListItem* item = widget && widget->hasFocus() ? rowOf(widget) : nullptr;
            if (item) {
                const qsizetype row = item->itemIndex + (up ? -1 : 1);
                if (row >= 0 && row < m_count)
                    focusRow(row, columnOf(stopsIn(item), widget), Qt::TabFocusReason);
                return true;
            }
        }
    }
    return QAbstractScrollArea::eventFilter(watched, event);
}

std::vector<SettingsListItem*> SettingsListGroup::visibleItems() const
{
    std::vector<SettingsListItem*> items(m_shown.cbegin(), m_shown.cend());
    std::ranges::sort(items, {}, [](SettingsListItem* item) { return item->y(); });
    return items;
}

bool SettingsListGroup::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Paint) {
        QPainter painter(viewport());
        const QColor line = m_look.color(Semantic::separator);
        const int offset = verticalScrollBar()->value();
        for (SettingsListItem* item : visibleItems()) {
            const qsizetype index = (item->y() + offset) / m_rowHeight;
            if (index < m_count - 1)
                painter.fillRect(QRect(separatorInset, item->geometry().bottom(), viewport()->width(), 1), line);
        }
        FocusRing::paint(painter, *this, continuousRoundedRect(FocusRing::inset(QRectF(viewport()->rect())), 8),
            m_look.state());
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

SettingsListSection::SettingsListSection(const SettingsLook& look, SettingsListGroup::Rows rows, int maxHeight,
    const QString& footer, const std::optional<QString>& emptyFooter, QWidget* parent)
    : QWidget(parent), m_count(rows.count)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_section = new SettingsSection(look, std::nullopt, footer, false, this);
    m_list = new SettingsListGroup(look, std::move(rows), maxHeight, nullptr, m_section);
    m_section->addRow(m_list);
    m_empty = new SettingsFooter(look, emptyFooter.value_or(footer), false, this);
    column->addWidget(m_section);
    column->addWidget(m_empty);
    reload();
}

bool SettingsListSection::isEmpty() const
{
    return !m_count || m_count() == 0;
}

void SettingsListSection::reload()
{
    const bool empty = isEmpty();
    m_section->setVisible(!empty);
    m_empty->setVisible(empty);
    m_list->reload();
    // Qt lays out one level further up per turn of the event loop, and a frame drawn in between shows
    // the list at its old height with what follows it out of place: settle every level now, bottom up.
    if (isVisible())
        for (QWidget* widget = m_list; widget; widget = widget->isWindow() ? nullptr : widget->parentWidget())
            if (QLayout* layout = widget->layout())
                layout->activate();
}

QIcon settingsAddIcon(const SettingsLook& look)
{
    return Symbols::icon(u"plus", look.color(Semantic::accentText));
}

namespace {
// The style draws no focus frame on a raised-on-hover tool button, so the add control draws the ring.
class AddButton : public QToolButton {
public:
    AddButton(const SettingsLook& look, QWidget* parent) : QToolButton(parent), m_look(look) { }

protected:
    void paintEvent(QPaintEvent* event) override
    {
        QToolButton::paintEvent(event);
        QPainter painter(this);
        FocusRing::paint(painter, *this, continuousRoundedRect(FocusRing::inset(QRectF(rect())), 6), m_look.state());
    }

private:
    SettingsLook m_look;
};
} // namespace

QToolButton* settingsAddButton(const SettingsLook& look, const QString& title, QWidget* parent)
{
    auto* button = new AddButton(look, parent);
    button->setText(title);
    button->setIcon(settingsAddIcon(look));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setAutoRaise(true);
    // The style would write the title in the desktop theme's button colour, whatever the window's
    // appearance (and a button with a style sheet takes nothing from its parents' palette): it takes
    // the window's colours, with the accent of its "plus" for the title.
    QPalette palette = look.palette(QApplication::palette());
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        palette.setColor(group, QPalette::ButtonText, look.color(Semantic::accentText));
    button->setPalette(palette);
    button->setAccessibleName(title);
    return button;
}

} // namespace gloamer
