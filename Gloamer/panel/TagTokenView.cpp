#include "panel/TagTokenView.h"

#include "design/ContinuousCorners.h"
#include "design/RGBA.h"
#include "design/Semantic.h"
#include "panel/SymbolButton.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace gloamer {

namespace {
constexpr double leadingInset = 7;
constexpr double trailingInset = 6;
constexpr double dot = 7;
constexpr double gap = 5;
} // namespace

TagTokenView::TagTokenView(const HeaderContext& context, QWidget* parent)
    : QWidget(parent), m_context(context), m_font(context.ui(12, FontWeight::medium))
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_remove = new SymbolButton({QStringLiteral("xmark"), 8, FontWeight::bold}, Semantic::textSecondary,
        QMarginsF(0, 6, 0, 6), context.appearance, this);
    m_remove->setRevealScales(false);
    connect(m_remove, &QAbstractButton::clicked, this, [this] {
        if (onRemove)
            onRemove(m_tag.id);
    });
    if (context.appearance)
        connect(context.appearance, &Appearance::changed, this, [this] { update(); });
}

void TagTokenView::setTag(const Tag& tag)
{
    const bool renamed = tag.name != m_tag.name;
    m_tag = tag;
    m_remove->setToolTip(QStringLiteral("Remove ") + tag.name + QStringLiteral(" from the filter"));
    m_remove->setAccessibleName(QStringLiteral("Remove ") + tag.name + QStringLiteral(" filter"));
    if (renamed) {
        updateGeometry();
        resize(sizeHint());
    }
    update();
}

void TagTokenView::setOpacity(double opacity)
{
    opacity = std::clamp(opacity, 0.0, 1.0);
    if (opacity == m_opacity)
        return;
    m_opacity = opacity;
    m_remove->setRevealed(opacity);
    update();
}

double TagTokenView::nameWidth() const
{
    return QFontMetricsF(m_font).horizontalAdvance(m_tag.name);
}

QSize TagTokenView::sizeHint() const
{
    const double width = leadingInset + dot + gap + nameWidth() + gap + m_remove->sizeHint().width() + trailingInset;
    return QSize(int(std::ceil(width)), int(tokenHeight));
}

void TagTokenView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    const QSize button = m_remove->sizeHint();
    m_remove->setGeometry(int(std::round(width() - trailingInset - button.width())), (height() - button.height()) / 2,
        button.width(), button.height());
}

void TagTokenView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(m_opacity);
    const AppearanceState a = m_context.appearanceState();
    const QRectF area = rect();
    p.fillPath(continuousRoundedRect(area, area.height() / 2), Semantic::controlFill.color(a));
    const double mid = area.height() / 2;
    p.setPen(Qt::NoPen);
    p.setBrush(RGBA::fromHex(m_tag.colorHex, 1).color());
    p.drawEllipse(QRectF(leadingInset, mid - dot / 2, dot, dot));
    p.setFont(m_font);
    p.setPen(Semantic::textPrimary.color(a));
    const QFontMetricsF metrics(m_font);
    const double baseline = mid + (metrics.ascent() - metrics.descent()) / 2;
    p.drawText(QPointF(leadingInset + dot + gap, baseline), m_tag.name);
}

} // namespace gloamer
