#include "panel/TagListView.h"

#include "design/AccessibleParts.h"
#include "design/ContinuousCorners.h"
#include "design/FocusRing.h"
#include "design/RGBA.h"
#include "design/Semantic.h"
#include "panel/SymbolButton.h"
#include "platform/TextUtil.h"

#include <QFocusEvent>
#include <QHash>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace gloamer {

namespace {
constexpr double inset = 8;
constexpr double dot = 8;
constexpr double gap = 7;
constexpr double minimumSpacer = 6;
const HeaderSymbol checkmark{QStringLiteral("checkmark"), 11, FontWeight::semibold};
} // namespace

TagListView::TagListView(const HeaderContext& context, QWidget* parent)
    : QWidget(parent), m_context(context), m_regular(context.ui(13, FontWeight::regular)),
      m_semibold(context.ui(13, FontWeight::semibold))
{
    setObjectName(QStringLiteral("TagList"));
    setAccessibleName(QStringLiteral("Tags"));
    setFocusPolicy(Qt::NoFocus);
    // The rows are painted: a reader gets each as a check box named by its tag, checked while the tag
    // is in the filter.
    AccessibleParts::install(*this, QAccessible::List, [this] {
        std::vector<AccessiblePart> parts;
        parts.reserve(std::size_t(m_rows.size()));
        for (qsizetype i = 0; i < m_rows.size(); ++i) {
            const Tag& tag = m_rows[i];
            AccessiblePart part;
            part.id = tag.id.toString();
            part.role = QAccessible::CheckBox;
            part.name = tag.name;
            part.rect = rowRect(i).toAlignedRect();
            part.checked = m_selected.contains(tag.id);
            part.focused = hasFocus() && m_current == i;
            part.press = [this, tag] {
                if (onToggle)
                    onToggle(tag);
            };
            parts.push_back(std::move(part));
        }
        return parts;
    });
    if (context.appearance)
        connect(context.appearance, &Appearance::changed, this, [this] { update(); });
}

void TagListView::setRows(const QList<Tag>& tags, const QSet<QUuid>& selected)
{
    // `tags` and `selected` may be the list's own.
    const QList<Tag> before = m_rows;
    const QSet<QUuid> selectedBefore = m_selected;
    m_rows = tags;
    m_selected = selected;
    m_pressed.reset();
    // The keyboard stays on its tag while the tag is listed, and goes to the first row when it is not.
    const std::optional<qsizetype> currentBefore = m_current;
    if (m_current) {
        const QUuid id = *m_current < before.size() ? before[*m_current].id : QUuid();
        m_current.reset();
        for (qsizetype i = 0; i < m_rows.size() && !m_current; ++i)
            if (m_rows[i].id == id)
                m_current = i;
        if (!m_current && !m_rows.isEmpty())
            m_current = 0;
    }
    // An empty list is no Tab stop.
    setFocusPolicy(m_rows.isEmpty() ? Qt::NoFocus : Qt::TabFocus);
    setFixedHeight(int(std::ceil(contentHeight())));
    update();
    const auto sameRow = [](const Tag& a, const Tag& b) { return a.id == b.id && a.name == b.name; };
    if (!std::equal(before.cbegin(), before.cend(), m_rows.cbegin(), m_rows.cend(), sameRow))
        AccessibleParts::changed(*this);
    // A row picked or dropped is told as the check box's new state: a reader on that row speaks it.
    QHash<QUuid, bool> listedBefore;
    for (const Tag& tag : before)
        listedBefore.insert(tag.id, selectedBefore.contains(tag.id));
    for (const Tag& tag : std::as_const(m_rows)) {
        const auto old = listedBefore.constFind(tag.id);
        if (old == listedBefore.cend() || *old == m_selected.contains(tag.id))
            continue;
        QAccessible::State checked;
        checked.checked = true;
        AccessibleParts::statesChanged(*this, tag.id.toString(), checked);
    }
    if (m_current != currentBefore && hasFocus()) {
        if (m_current && onCurrentRowMoved)
            onCurrentRowMoved(rowRect(*m_current));
        AccessibleParts::focusMoved(*this);
    }
}

void TagListView::moveCurrent(qsizetype row)
{
    if (row < 0 || row >= m_rows.size())
        return;
    const bool moved = m_current != row;
    m_current = row;
    update();
    if (onCurrentRowMoved)
        onCurrentRowMoved(rowRect(row));
    if (moved && hasFocus())
        AccessibleParts::focusMoved(*this);
}

void TagListView::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    if (!m_current && !m_rows.isEmpty())
        m_current = 0;
    if (m_current && onCurrentRowMoved)
        onCurrentRowMoved(rowRect(*m_current));
    update();
    // The keyboard is on a row, not on the list as a whole.
    AccessibleParts::focusMovedAfterFocusIn(*this);
}

void TagListView::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

qsizetype TagListView::rowsPerPage() const
{
    // The list is as tall as its rows; what holds it may show only a part.
    const QRect shown = visibleRegion().boundingRect();
    const double height = shown.isEmpty() ? double(this->height()) : double(shown.height());
    return std::max<qsizetype>(1, qsizetype((height + rowSpacing) / (rowHeight + rowSpacing)));
}

std::optional<qsizetype> TagListView::nextRowStartingWith(const QString& typed) const
{
    const QString needle = TextUtil::foldedForSearch(typed);
    if (needle.isEmpty())
        return std::nullopt;
    const qsizetype count = m_rows.size();
    const qsizetype from = m_current.value_or(-1);
    for (qsizetype step = 1; step <= count; ++step) {
        const qsizetype row = (from + step + count) % count;
        if (TextUtil::foldedForSearch(m_rows[row].name).startsWith(needle))
            return row;
    }
    return std::nullopt;
}

void TagListView::keyPressEvent(QKeyEvent* event)
{
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    if (m_rows.isEmpty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    // A letter, capital or not, goes to the next tag it starts, as in any list; the filter above finds a
    // tag by any part of its name.
    const QString typed = event->text();
    if ((modifiers & ~Qt::ShiftModifier) == Qt::NoModifier && !typed.isEmpty() && typed.at(0).isPrint()
        && !typed.at(0).isSpace()) {
        if (const std::optional<qsizetype> row = nextRowStartingWith(typed))
            moveCurrent(*row);
        event->accept();
        return;
    }
    if (modifiers != Qt::NoModifier) {
        QWidget::keyPressEvent(event);
        return;
    }
    const qsizetype current = m_current.value_or(0);
    switch (event->key()) {
    case Qt::Key_Up:
        if (current == 0 && onLeaveAbove)
            onLeaveAbove();
        else
            moveCurrent(std::max<qsizetype>(0, current - 1));
        break;
    case Qt::Key_Down:
        moveCurrent(std::min(m_rows.size() - 1, current + 1));
        break;
    case Qt::Key_PageUp:
        moveCurrent(std::max<qsizetype>(0, current - rowsPerPage()));
        break;
    case Qt::Key_PageDown:
        moveCurrent(std::min(m_rows.size() - 1, current + rowsPerPage()));
        break;
    case Qt::Key_Home:
        moveCurrent(0);
        break;
    case Qt::Key_End:
        moveCurrent(m_rows.size() - 1);
        break;
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        moveCurrent(current);
        if (onToggle)
            onToggle(m_rows[current]);
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
}

double TagListView::contentHeight() const
{
    if (m_rows.isEmpty())
        return 0;
    return m_rows.size() * rowHeight + (m_rows.size() - 1) * rowSpacing;
}

QRectF TagListView::rowRect(qsizetype index) const
{
    return QRectF(0, index * (rowHeight + rowSpacing), width(), rowHeight);
}

std::optional<qsizetype> TagListView::rowAt(const QPointF& point) const
{
    if (point.x() < 0 || point.x() >= width() || point.y() < 0)
        return std::nullopt;
    const auto index = qsizetype(point.y() / (rowHeight + rowSpacing));
    if (index >= m_rows.size() || !rowRect(index).contains(point))
        return std::nullopt;
    return index;
}

QSize TagListView::sizeHint() const
{
    return QSize(width(), int(std::ceil(contentHeight())));
}

void TagListView::mousePressEvent(QMouseEvent* event)
{
    m_pressed = event->button() == Qt::LeftButton ? rowAt(event->position()) : std::nullopt;
    event->accept();
}

void TagListView::mouseReleaseEvent(QMouseEvent* event)
{
    const std::optional<qsizetype> pressed = std::exchange(m_pressed, std::nullopt);
    if (event->button() != Qt::LeftButton || !pressed || rowAt(event->position()) != pressed)
        return;
    if (hasFocus())
        moveCurrent(*pressed);
    if (onToggle)
        onToggle(m_rows[*pressed]);
}

void TagListView::paintEvent(QPaintEvent* event)
{
    if (m_rows.isEmpty())
        return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppearanceState a = m_context.appearanceState();
    const QColor text = Semantic::textPrimary.color(a);
    const QColor accent = Semantic::accentText.color(a);
    const QRect dirty = event->rect();
    const auto first = qsizetype(std::max(0.0, dirty.top() / (rowHeight + rowSpacing)));
    const auto last = std::min(m_rows.size() - 1, qsizetype(dirty.bottom() / (rowHeight + rowSpacing)));
    for (qsizetype i = first; i <= last; ++i) {
        const Tag& tag = m_rows[i];
        const bool selected = m_selected.contains(tag.id);
        const QRectF row = rowRect(i);
        const QColor colour = RGBA::fromHex(tag.colorHex, 1).color();
        if (selected) {
            QColor tint = colour;
            tint.setAlphaF(0.22f);
            p.fillPath(continuousRoundedRect(row, 6), tint);
        }
        const double mid = row.center().y();
        p.setPen(Qt::NoPen);
        p.setBrush(colour);
        p.drawEllipse(QRectF(row.left() + inset, mid - dot / 2, dot, dot));
        const QFont& font = selected ? m_semibold : m_regular;
        const QFontMetricsF metrics(font);
        const double nameLeft = row.left() + inset + dot + gap;
        const double checkRoom = selected ? checkmark.side() : 0;
        const double room = row.right() - inset - checkRoom - minimumSpacer - nameLeft;
        p.setFont(font);
        p.setPen(text);
        p.drawText(QPointF(nameLeft, mid + (metrics.ascent() - metrics.descent()) / 2),
            metrics.elidedText(tag.name, Qt::ElideRight, std::max(0.0, room)));
        if (selected)
            checkmark.paint(p, QPointF(row.right() - inset - checkmark.side() / 2, mid), accent);
        if (m_current == i)
            FocusRing::paint(p, *this, continuousRoundedRect(FocusRing::inset(row), 6 - FocusRing::width / 2), a);
    }
}

} // namespace gloamer
