#include "panel/SegmentedControl.h"

#include "design/AccessibleParts.h"
#include "design/ContinuousCorners.h"
#include "design/FocusRing.h"
#include "design/Semantic.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace gloamer {

SegmentedControl::SegmentedControl(const QStringList& labels, const HeaderContext& context, QWidget* parent)
    : QWidget(parent), m_labels(labels), m_context(context), m_font(context.ui(12, FontWeight::medium))
{
    setFixedHeight(int(controlHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFocusPolicy(Qt::TabFocus);
    if (context.appearance)
        connect(context.appearance, &Appearance::changed, this, [this] { update(); });
    // Painted segments are nothing to a reader: each is told as a tab, the chosen one selected, and
    // pressing it chooses it as a click would.
    AccessibleParts::install(*this, QAccessible::PageTabList, [this] {
        std::vector<AccessiblePart> parts;
        for (int i = 0; i < m_labels.size(); ++i)
            parts.push_back({.id = m_labels[i],
                .role = QAccessible::PageTab,
                .name = m_labels[i],
                .description = {},
                .rect = segmentRect(i).toAlignedRect(),
                .selected = i == m_current,
                .checked = std::nullopt,
                .focused = hasFocus() && i == m_current,
                .press = [this, i] { choose(i); }});
        return parts;
    });
}

void SegmentedControl::choose(int index)
{
    if (index == m_current)
        return;
    setCurrent(index);
    emit chosen(index);
}

void SegmentedControl::setCurrent(int index)
{
    if (index == m_current)
        return;
    m_current = index;
    update();
    AccessibleParts::changed(*this);
    if (hasFocus())
        AccessibleParts::focusMoved(*this);
}

void SegmentedControl::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    update();
    // The keyboard is on the chosen segment, not on the row as a whole.
    AccessibleParts::focusMovedAfterFocusIn(*this);
}

void SegmentedControl::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    update();
}

void SegmentedControl::keyPressEvent(QKeyEvent* event)
{
    const auto modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int step = event->key() == Qt::Key_Left ? -1 : event->key() == Qt::Key_Right ? 1 : 0;
    if (modifiers != Qt::NoModifier || step == 0) {
        QWidget::keyPressEvent(event);
        return;
    }
    const int next = m_current + step;
    if (next >= 0 && next < m_labels.size())
        choose(next);
    event->accept();
}

QRectF SegmentedControl::segmentRect(int index) const
{
    const double w = m_labels.isEmpty() ? width() : double(width()) / m_labels.size();
    return QRectF(index * w, 0, w, controlHeight);
}

QSize SegmentedControl::sizeHint() const
{
    return QSize(160, int(controlHeight));
}

void SegmentedControl::mousePressEvent(QMouseEvent* event)
{
    for (int i = 0; i < m_labels.size(); ++i) {
        if (segmentRect(i).contains(event->position())) {
            choose(i);
            break;
        }
    }
    event->accept();
}

void SegmentedControl::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AppearanceState a = m_context.appearanceState();
    const QRectF track = rect();
    p.fillPath(continuousRoundedRect(track, 7), Semantic::controlFill.color(a));
    const QRectF chosen = segmentRect(m_current).adjusted(2, 2, -2, -2);
    p.setPen(QPen(Semantic::groupStroke.color(a), 1));
    p.setBrush(Semantic::groupBackground.color(a));
    p.drawPath(continuousRoundedRect(chosen, 5));
    FocusRing::paint(p, *this, continuousRoundedRect(chosen, 5), a);
    p.setFont(m_font);
    p.setPen(Semantic::textPrimary.color(a));
    for (int i = 0; i < m_labels.size(); ++i)
        p.drawText(segmentRect(i), Qt::AlignCenter, m_labels[i]);
}

} // namespace gloamer
