#include "panel/TagListView.h"

#include "design/AccessibleParts.h"
#include "design/ContinuousCorners.h"
#include "design/RGBA.h"
#include "design/Semantic.h"
#include "panel/SymbolButton.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <cmath>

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
    m_rows = tags;
    m_selected = selected;
    m_pressed.reset();
    setFixedHeight(int(std::ceil(contentHeight())));
    update();
    AccessibleParts::changed(*this);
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
    }
}

} // namespace gloamer
